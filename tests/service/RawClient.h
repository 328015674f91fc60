#pragma once
// A raw loopback connection, for clients no HTTP library would imitate.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>
#include <string>

namespace service::test {

class RawClient {
 public:
  // `from`: a loopback address to connect from (127.0.0.2, ...), for limits per client address.
  explicit RawClient(int port, const char* from = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    // A safety net only: a fault of the server fails the test instead of hanging it.
    timeval tv{30, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, from, &local.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd_);
        throw std::runtime_error("bind");
      }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      throw std::runtime_error("connect");
    }
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void send(const std::string& data) {
    ASSERT_EQ(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL), static_cast<ssize_t>(data.size()));
  }

  // Reads one whole answer ("" if the connection closed first): status line, headers, body.
  std::string readAnswer() {
    for (;;) {
      const auto end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::size_t length = 0;
        const auto at = lowerCopy(buffer_.substr(0, end)).find("content-length:");
        if (at != std::string::npos) length = std::stoul(buffer_.substr(at + 15));
        if (buffer_.size() >= end + 4 + length) {
          std::string answer = buffer_.substr(0, end + 4 + length);
          buffer_.erase(0, end + 4 + length);
          return answer;
        }
      }
      if (!readMore()) return {};
    }
  }

  // Reads the status line and headers of an answer that has no body.
  std::string readHeader() {
    for (;;) {
      const auto end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::string header = buffer_.substr(0, end + 4);
        buffer_.erase(0, end + 4);
        return header;
      }
      if (!readMore()) return {};
    }
  }

  // True once the server has closed the connection (reads until end of file).
  bool closedByServer() {
    while (readMore()) {
    }
    return lastRead_ == 0;
  }

 private:
  static std::string lowerCopy(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  bool readMore() {
    char chunk[4096];
    lastRead_ = ::recv(fd_, chunk, sizeof chunk, 0);
    if (lastRead_ <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(lastRead_));
    return true;
  }

  int fd_ = -1;
  std::string buffer_;
  ssize_t lastRead_ = 1;
};

inline std::string postText(const std::string& path, const std::string& body,
                            const std::string& extraHeaders = "") {
  return "POST " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

}  // namespace service::test
