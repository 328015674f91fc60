// SIGTERM under load (drain.sh): CONNECTIONS keep-alive connections send requests back to back,
// half RegisterStep1 (a write that waits for its commit), half CheckStella; after SECONDS the
// service gets SIGTERM. A request counts as sent before the signal when its send() returned before
// kill() was called (a lock orders the two), so it was in the service's socket buffer by then: every
// one of those must get its answer. Requests sent later may find the connection closed.
//
//   service_drain SERVICE_PID PORT [connections=64] [seconds=2]
//
// Prints the counts and exits 1 if a request sent before the signal went unanswered.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  timeval tv{15, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string post(const std::string& path, const std::string& body) {
  return "POST " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Reads one answer from `fd` into `answer`; false if the connection closed (or timed out) first.
bool readAnswer(int fd, std::string& buffer, std::string& answer) {
  for (;;) {
    const auto end = buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      const auto at = buffer.find("Content-Length: ");
      const std::size_t length = at != std::string::npos && at < end ? std::stoul(buffer.substr(at + 16)) : 0;
      if (buffer.size() >= end + 4 + length) {
        answer = buffer.substr(0, end + 4 + length);
        buffer.erase(0, end + 4 + length);
        return true;
      }
    }
    char chunk[8192];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SERVICE_PID PORT [connections=64] [seconds=2]\n", argv[0]);
    return 2;
  }
  const pid_t pid = static_cast<pid_t>(std::atol(argv[1]));
  const int port = std::atoi(argv[2]);
  const int connections = argc > 3 ? std::atoi(argv[3]) : 64;
  const int seconds = argc > 4 ? std::atoi(argv[4]) : 2;
  if (pid <= 1 || port <= 0 || connections < 1 || connections > 1024 || seconds < 1 || seconds > 60) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }

  // One token for all: registrations update its one member.
  std::string token;
  {
    const int fd = connectTo(port);
    const std::string verify = post("/api/VerifyAccount", R"({"MemberId":"0","UDID":"drain"})");
    std::string buffer, answer;
    if (fd < 0 || ::send(fd, verify.data(), verify.size(), MSG_NOSIGNAL) < 0 ||
        !readAnswer(fd, buffer, answer)) {
      std::fprintf(stderr, "no token from the service\n");
      return 1;
    }
    ::close(fd);
    const auto at = answer.find("\"Token\":\"");
    if (at == std::string::npos) return 1;
    token = answer.substr(at + 9, 32);
  }
  const std::string reads[2] = {
      post("/api/RegisterStep1",
           "{\"token\":\"" + token +
               "\",\"name\":\"n\",\"DOB\":\"1990-1-1\",\"udid\":\"drain\",\"brand\":\"b\"}"),
      post("/api/CheckStella", "{\"token\":\"" + token + "\",\"DOB1\":\"1990-1-5\",\"DOB2\":\"2024-2-10\"}")};

  std::shared_mutex gate;
  bool killed = false;
  std::atomic<long> sentBefore{0}, answeredBefore{0}, lostBefore{0}, sentAfter{0}, answeredAfter{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&, c] {
      const int fd = connectTo(port);
      if (fd < 0) return;
      const std::string& request = reads[c % 2];
      std::string buffer, answer;
      for (;;) {
        bool before = false;
        {
          std::shared_lock<std::shared_mutex> lock(gate);
          before = !killed;
          if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) break;
        }
        ++(before ? sentBefore : sentAfter);
        if (!readAnswer(fd, buffer, answer)) {
          if (before) ++lostBefore;
          break;
        }
        if (answer.rfind("HTTP/1.1 200", 0) != 0) {
          std::fprintf(stderr, "an answer that is no 200: %.60s\n", answer.c_str());
          if (before) ++lostBefore;
          break;
        }
        ++(before ? answeredBefore : answeredAfter);
        if (answer.find("Connection: close") != std::string::npos) break;
      }
      ::close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  {
    std::unique_lock<std::shared_mutex> lock(gate);
    ::kill(pid, SIGTERM);
    killed = true;
  }
  for (auto& t : threads) t.join();
  std::printf(
      "RESULT sent_before_sigterm=%ld answered=%ld unanswered=%ld sent_after=%ld answered_after=%ld\n",
      sentBefore.load(), answeredBefore.load(), lostBefore.load(), sentAfter.load(), answeredAfter.load());
  return lostBefore > 0 ? 1 : 0;
}
