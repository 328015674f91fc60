// Holds many slow or idle connections open against a service on loopback, for the slow-client
// benchmark (slow.sh): half trickle one header line per second and never finish their request,
// half connect and send nothing. A connection the server closes (its header or idle deadline) is
// opened again, so the count stays up for the whole run.
//
//   service_slow_clients PORT [connections=1000] [seconds=20]
//
// Prints "holding N" once all are open, then once a second the number open and reopened.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int openConnection(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

struct Conn {
  int fd = -1;
  bool slow = false;
  int lines = 0;
};

void start(Conn& c, int port) {
  c.fd = openConnection(port);
  c.lines = 0;
  if (c.fd >= 0 && c.slow) {
    const char* line = "POST /api/VerifyAccount HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    (void)!::send(c.fd, line, std::strlen(line), MSG_NOSIGNAL);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PORT [connections=1000] [seconds=20]\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;
  if (port <= 0 || count < 1 || count > 10000 || seconds < 1 || seconds > 600) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }

  std::vector<Conn> conns(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < conns.size(); ++i) {
    conns[i].slow = i % 2 == 0;
    start(conns[i], port);
  }
  int open = 0;
  for (const auto& c : conns) open += c.fd >= 0;
  std::printf("holding %d\n", open);
  std::fflush(stdout);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  auto nextTick = std::chrono::steady_clock::now();
  long reopened = 0;
  std::vector<pollfd> fds;
  while (std::chrono::steady_clock::now() < end) {
    nextTick += std::chrono::seconds(1);
    for (auto& c : conns) {
      if (c.fd < 0) {
        start(c, port);
        ++reopened;
        continue;
      }
      if (c.slow) {
        const std::string line = "X-Slow-" + std::to_string(++c.lines) + ": x\r\n";
        if (::send(c.fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) {
          ::close(c.fd);
          c.fd = -1;
        }
      }
    }
    // Notice closes (and discard any answer) until the next second.
    while (std::chrono::steady_clock::now() < nextTick) {
      fds.clear();
      for (const auto& c : conns)
        if (c.fd >= 0) fds.push_back({c.fd, POLLIN, 0});
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - std::chrono::steady_clock::now());
      if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(0, left.count()))) <= 0) continue;
      for (const auto& p : fds) {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char sink[4096];
        const ssize_t n = ::recv(p.fd, sink, sizeof sink, 0);
        if (n > 0) continue;
        for (auto& c : conns) {
          if (c.fd == p.fd) {
            ::close(c.fd);
            c.fd = -1;
          }
        }
      }
    }
    open = 0;
    for (const auto& c : conns) open += c.fd >= 0;
    std::fprintf(stderr, "open %d reopened %ld\n", open, reopened);
  }
  for (auto& c : conns)
    if (c.fd >= 0) ::close(c.fd);
  return 0;
}
