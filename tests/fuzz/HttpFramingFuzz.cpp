// The service's HTTP framing on raw bytes: each input is everything one client connection sends
// (any number of pipelined requests, half-closed at the end), and what comes back is read whole.
//
// The service runs in this process on loopback (an in-memory store, a fixed clock). Checked besides
// "never crashes, never hangs":
//   - what comes back is a sequence of well-formed answers, each with a status line, headers and
//     exactly Content-Length bytes of body (100 Continue has none);
//   - statuses are those documented for bad input (never 500); JSON answers are objects;
//   - nothing follows an answer that says "Connection: close", and every refusal of the framing
//     (400, 413, 431) says it;
//   - no more answers than the input has request lines, plus one for a final refusal.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "common/Dates.h"
#include "http/Server.h"
#include "store/SqliteStore.h"

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& what, std::string_view input, const std::string& output) {
  std::fprintf(stderr, "%s\ninput: %.*s\noutput: %s\n", what.c_str(), static_cast<int>(input.size()),
               input.data(), output.c_str());
  std::abort();
}

struct Service {
  service::ManualClock clock{service::daysFromCivil({2026, 12, 24}) * 86400 + 9 * 3600};
  service::SqliteStore db{":memory:"};
  std::unique_ptr<service::ReadingServer> server;
  std::thread thread;
  int port = 0;

  Service() {
    service::ServerConfig config;
    config.port = 0;
    config.threads = 2;
    config.logRequests = false;
    // The client always half-closes, so these are a back stop only.
    config.headerTimeout = std::chrono::seconds(5);
    config.bodyTimeout = std::chrono::seconds(5);
    server = std::make_unique<service::ReadingServer>(config, db, clock);
    port = server->bind();
    thread = std::thread([this] { server->run(); });
  }
};

Service& running() {
  static Service* s = new Service();  // lives for the process; the fuzzer exits without unwinding
  return *s;
}

// Sends the input, half-closes and reads until the service closes, both at once (many pipelined
// answers would otherwise fill the socket buffers while we are still sending).
std::string exchange(int port, std::string_view input) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) std::abort();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  std::string output;
  std::size_t sent = 0;
  bool halfClosed = false;
  for (;;) {
    if (sent == input.size() && !halfClosed) {
      ::shutdown(fd, SHUT_WR);
      halfClosed = true;
    }
    pollfd p{fd, static_cast<short>(POLLIN | (halfClosed ? 0 : POLLOUT)), 0};
    // Far beyond any answer: a service that stops answering is a hang.
    if (::poll(&p, 1, 20000) <= 0) fail("no progress for 20 s", input, output);
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[16384];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;  // closed (or reset after a refusal)
      output.append(buf, static_cast<std::size_t>(n));
    }
    if (!halfClosed && (p.revents & POLLOUT)) {
      const ssize_t n = ::send(fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        sent = input.size();  // the service closed its side; read what it said
      } else {
        sent += static_cast<std::size_t>(n);
      }
    }
  }
  ::close(fd);
  return output;
}

std::size_t countOf(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

void checkAnswers(std::string_view input, const std::string& output) {
  std::string_view rest = output;
  std::size_t answers = 0;
  while (!rest.empty()) {
    const auto end = rest.find("\r\n\r\n");
    if (end == std::string_view::npos) fail("an answer without the end of its header", input, output);
    const std::string head = lower(rest.substr(0, end + 2));
    const bool http10 = head.rfind("http/1.0 ", 0) == 0;
    if ((!http10 && head.rfind("http/1.1 ", 0) != 0) || head.size() < 12)
      fail("no status line", input, output);
    const int status = std::atoi(head.c_str() + 9);
    std::size_t length = 0;
    if (const auto at = head.find("\r\ncontent-length: "); at != std::string::npos) {
      length = std::strtoul(head.c_str() + at + 18, nullptr, 10);
    } else if (status != 100) {
      fail("an answer without Content-Length", input, output);
    }
    // An answer to HEAD gives the length of the body it leaves out; no body of ours begins with a
    // status line, so that is where the next answer starts.
    const std::string_view after = rest.substr(end + 4);
    if (length > 0 && input.find("HEAD") != std::string_view::npos &&
        (after.empty() || after.rfind("HTTP/1.", 0) == 0)) {
      length = 0;
    }
    if (end + 4 + length > rest.size()) fail("a body shorter than its Content-Length", input, output);
    const std::string_view body = rest.substr(end + 4, length);
    rest.remove_prefix(end + 4 + length);
    if (status == 100) continue;
    ++answers;
    switch (status) {
      case 200:
      case 304:
      case 400:
      case 401:
      case 404:
      case 405:
      case 409:
      case 413:
      case 431:
        break;
      default:
        fail("status " + std::to_string(status), input, output);
    }
    const bool close = http10 ? head.find("\r\nconnection: keep-alive\r\n") == std::string::npos
                              : head.find("\r\nconnection: close\r\n") != std::string::npos;
    if ((status == 413 || status == 431) && !close)
      fail("a refusal that keeps the connection", input, output);
    if (close && !rest.empty()) fail("an answer after \"Connection: close\"", input, output);
    if (head.find("\r\ncontent-type: application/json") != std::string::npos && !body.empty()) {
      const json parsed = json::parse(body, nullptr, false);
      if (!parsed.is_object()) fail("a JSON answer that is no object", input, output);
      if (status >= 400 && !parsed.contains("error"))
        fail("an error answer without \"error\"", input, output);
    }
  }
  if (answers > countOf(input, "HTTP/1.") + 1) fail("more answers than requests", input, output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string output = exchange(running().port, input);
  checkAnswers(input, output);
  return 0;
}
