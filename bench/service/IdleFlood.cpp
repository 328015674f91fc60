// Many idle connections from one address against a service on loopback, and how long new clients
// wait meanwhile (idle.sh). The flood opens FLOOD connections from 127.0.0.1 that never send a byte,
// and opens again every one the service closes, as fast as it can, for the whole run. Beside it, a
// probe every 10 ms connects, asks GET /promo (no store involved) and reads the answer, in turn from
// 127.0.0.1 (the flood's own address) and from 127.0.0.2 (another client); a probe's time runs from
// its connect to the last byte of the answer.
//
//   service_idle_flood PORT [flood=22000] [seconds=10]
//
// Prints the probes' times per address and what the flood held, opened and saw closed. The flood is
// spread over processes of at most 10,000 connections each, so that no one needs more descriptors
// than a common hard limit (20,000) allows.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// From `from`, and from port `localPort` when it is not 0 (a probe's own port, out of the range the
// flood takes its ports from, so that the probe's time holds no search for a free one).
int openFrom(const char* from, int port, bool blocking, int localPort = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return -1;
  // The flood's port is chosen at connect, not at bind: bind(0) searches the ports one by one,
  // which gets slow with thousands of them taken.
  const int one = 1;
  if (localPort == 0) setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(localPort));
  inet_pton(AF_INET, from, &local.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return -1;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One probe: milliseconds from connect to the whole answer, or a negative number if it failed.
double probe(const char* from, int port, int localPort) {
  const auto start = Clock::now();
  const int fd = openFrom(from, port, true, localPort);
  if (fd < 0) return -1;
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const char* request = "GET /promo HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (::send(fd, request, std::strlen(request), MSG_NOSIGNAL) < 0) {
    ::close(fd);
    return -2;
  }
  std::string answer;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (answer.rfind("HTTP/1.1 200", 0) != 0) return -3;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* label, std::vector<double> times, int failed) {
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) {
    return times.empty() ? 0.0 : times[static_cast<std::size_t>(q * (times.size() - 1))];
  };
  std::printf("RESULT probes_from=%s n=%zu failed=%d p50_ms=%.2f p99_ms=%.2f max_ms=%.2f\n", label,
              times.size(), failed, at(0.5), at(0.99), times.empty() ? 0.0 : times.back());
}

// One process of the flood: keeps `count` idle connections open for `seconds`, then says what it saw.
int hold(int port, int count, int seconds) {
  const int ep = epoll_create1(0);
  long opened = 0, closed = 0, failedOpen = 0;
  int open = 0, most = 0;
  std::vector<epoll_event> events(1024);
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    // Keep the count up; a failed open (ports or descriptors out) waits for the next round.
    for (int i = 0; open < count && i < 2000; ++i) {
      const int fd = openFrom("127.0.0.1", port, false);
      if (fd < 0) {
        ++failedOpen;
        break;
      }
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLRDHUP;
      ev.data.fd = fd;
      epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
      ++opened;
      ++open;
    }
    most = std::max(most, open);
    const int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 10);
    for (int i = 0; i < n; ++i) {
      epoll_ctl(ep, EPOLL_CTL_DEL, events[i].data.fd, nullptr);
      ::close(events[i].data.fd);
      --open;
      ++closed;
    }
  }
  std::printf(
      "flood process: %d wanted, at most %d open at once, %ld opened, %ld closed by the service, "
      "%ld opens failed\n",
      count, most, opened, closed, failedOpen);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PORT [flood=22000] [seconds=10]\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int flood = argc > 2 ? std::atoi(argv[2]) : 22000;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
  if (port <= 0 || flood < 1 || flood > 25000 || seconds < 1 || seconds > 120) {
    std::fprintf(stderr, "bad arguments (flood 1..25000, seconds 1..120)\n");
    return 2;
  }
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  constexpr int kPerProcess = 10000;
  const int processes = (flood + kPerProcess - 1) / kPerProcess;
  if (files.rlim_cur < static_cast<rlim_t>(std::min(flood, kPerProcess)) + 100) {
    std::fprintf(stderr, "the descriptor limit (%llu) is too low\n",
                 static_cast<unsigned long long>(files.rlim_cur));
    return 1;
  }
  std::vector<pid_t> holders;
  for (int h = 0; h < processes; ++h) {
    const int share = flood / processes + (h < flood % processes ? 1 : 0);
    const pid_t pid = fork();
    if (pid < 0) {
      std::perror("fork");
      return 1;
    }
    if (pid == 0) return hold(port, share, seconds + 1);
    holders.push_back(pid);
  }

  // Probes over the whole run, after a second for the flood to build up.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::vector<double> same, other;
  int sameFailed = 0, otherFailed = 0;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  for (int i = 0; Clock::now() < end; ++i) {
    const bool fromSame = i % 2 == 0;
    const double t = probe(fromSame ? "127.0.0.1" : "127.0.0.2", port, 20000 + i % 10000);
    if (t < 0) {
      ++(fromSame ? sameFailed : otherFailed);
    } else {
      (fromSame ? same : other).push_back(t);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (const pid_t pid : holders) waitpid(pid, nullptr, 0);
  report("127.0.0.1", same, sameFailed);
  report("127.0.0.2", other, otherFailed);
  return 0;
}
