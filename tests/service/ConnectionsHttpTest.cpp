// The HTTP layer: slow and idle clients cannot hold the service up, each phase of a request has a
// deadline, connections stay alive, and the same limits hold whatever the content type.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "ServiceFixture.h"

namespace service::test {
namespace {

using nlohmann::json;

// A raw loopback connection, for clients no HTTP library would imitate.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    // A safety net only: a fault of the server fails the test instead of hanging it.
    timeval tv{30, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("connect");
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

std::string postText(const std::string& path, const std::string& body, const std::string& extraHeaders = "") {
  return "POST " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

const std::string kVerify = R"({"MemberId":"0","UDID":"raw"})";

class ConnectionsTest : public ServiceTest {
 protected:
  void startWith(int threads, std::chrono::milliseconds timeout) {
    ServerConfig config;
    config.threads = threads;
    config.idleTimeout = timeout;
    config.headerTimeout = timeout;
    config.bodyTimeout = timeout;
    restart(config);
  }
};

TEST_F(ConnectionsTest, SlowAndIdleClientsDoNotHoldUpOthersOnOneThread) {
  startWith(1, std::chrono::seconds(60));
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<RawClient>(srv().port()));
    // Half stop inside their header, half inside their body; the rest below stay idle.
    if (i % 2 == 0) {
      slow.back()->send("POST /api/VerifyAccount HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    } else {
      slow.back()->send("POST /api/VerifyAccount HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 40\r\n\r\n{");
    }
  }
  for (int i = 0; i < 100; ++i) slow.push_back(std::make_unique<RawClient>(srv().port()));

  for (int i = 0; i < 5; ++i) EXPECT_FALSE(srv().newToken("normal-" + std::to_string(i)).empty());
  // And the slow ones are still served once they finish.
  std::string rest = R"("MemberId":"0","UDID":"late"})";
  rest += std::string(39 - rest.size(), ' ');
  slow[1]->send(rest);
  EXPECT_NE(slow[1]->readAnswer().find("HTTP/1.1 200"), std::string::npos);
}

TEST_F(ConnectionsTest, HeaderBodyAndIdleDeadlinesCloseTheConnection) {
  startWith(2, std::chrono::milliseconds(200));
  RawClient header(srv().port());
  header.send("POST /api/VerifyAccount HTTP/1.1\r\nHost: x\r\n");
  RawClient body(srv().port());
  body.send("POST /api/VerifyAccount HTTP/1.1\r\nHost: x\r\nContent-Length: 50\r\n\r\n{\"Mem");
  RawClient idle(srv().port());
  RawClient afterAnswer(srv().port());
  afterAnswer.send(postText("/api/VerifyAccount", kVerify));
  EXPECT_NE(afterAnswer.readAnswer().find("200 OK"), std::string::npos);

  EXPECT_TRUE(header.closedByServer());
  EXPECT_TRUE(body.closedByServer());
  EXPECT_TRUE(idle.closedByServer());
  EXPECT_TRUE(afterAnswer.closedByServer());
  EXPECT_FALSE(srv().newToken().empty());
}

TEST_F(ConnectionsTest, OneConnectionServesManyRequestsAndPipelines) {
  RawClient client(srv().port());
  for (int i = 0; i < 20; ++i) {
    client.send(postText("/api/VerifyAccount", kVerify));
    const std::string answer = client.readAnswer();
    ASSERT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << i << ": " << answer;
    EXPECT_EQ(answer.find("Connection: close"), std::string::npos);
  }
  client.send(postText("/api/VerifyAccount", kVerify) + postText("/api/Nothing", "{}") +
              postText("/api/VerifyAccount", kVerify, "Connection: close\r\n"));
  EXPECT_NE(client.readAnswer().find("HTTP/1.1 200"), std::string::npos);
  EXPECT_NE(client.readAnswer().find("HTTP/1.1 404"), std::string::npos);
  EXPECT_NE(client.readAnswer().find("HTTP/1.1 200"), std::string::npos);
  EXPECT_TRUE(client.closedByServer());
}

TEST_F(ConnectionsTest, AnAnswerThatWaitsForItsCommitKeepsPipelinedAnswersInOrder) {
  const std::string token = srv().newToken("device-p");
  const std::string registration =
      "{\"token\":\"" + token +
      "\",\"name\":\"p\",\"DOB\":\"1990-1-1\",\"udid\":\"device-p\",\"brand\":\"b\"}";
  const std::string stella = "{\"token\":\"" + token + "\",\"DOB1\":\"1990-1-5\",\"DOB2\":\"2024-2-10\"}";
  RawClient client(srv().port());
  client.send(postText("/api/RegisterStep1", registration) + postText("/api/CheckStella", stella) +
              postText("/api/RegisterStep1", registration, "Connection: close\r\n"));
  const std::string first = client.readAnswer();
  EXPECT_NE(first.find("HTTP/1.1 200"), std::string::npos) << first;
  EXPECT_NE(first.find("\"memberid\""), std::string::npos) << first;
  const std::string second = client.readAnswer();
  EXPECT_NE(second.find("\"stella1\""), std::string::npos) << second;
  const std::string third = client.readAnswer();
  EXPECT_NE(third.find("\"memberid\""), std::string::npos) << third;
  EXPECT_NE(third.find("Connection: close"), std::string::npos) << third;
  EXPECT_TRUE(client.closedByServer());
}

TEST_F(ConnectionsTest, HeadAnswersTheLengthWithoutTheBody) {
  RawClient client(srv().port());
  client.send("HEAD /promo HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string head = client.readHeader();
  EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
  EXPECT_EQ(head.find("Content-Length: 0\r\n"), std::string::npos) << head;
  // Had HEAD sent a body, it would come before the next answer.
  client.send("GET /promo HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string get = client.readAnswer();
  EXPECT_EQ(get.rfind("HTTP/1.1 200", 0), 0u) << get.substr(0, 40);
  EXPECT_NE(get.find("SoravaHoro"), std::string::npos);
}

TEST_F(ConnectionsTest, ExpectContinueIsAnswered) {
  RawClient client(srv().port());
  client.send(
      "POST /api/VerifyAccount HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
      std::to_string(kVerify.size()) + "\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_NE(client.readAnswer().find("HTTP/1.1 100"), std::string::npos);
  client.send(kVerify);
  EXPECT_NE(client.readAnswer().find("HTTP/1.1 200"), std::string::npos);
}

TEST_F(ConnectionsTest, BrokenHttpGetsAJsonErrorAndTheConnectionCloses) {
  struct Case {
    std::string request;
    const char* status;
  };
  const Case cases[] = {
      {"NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400"},
      {"POST /api/VerifyAccount HTTP/1.1\r\nContent-Length: x\r\n\r\n", "HTTP/1.1 400"},
      {"POST /api/VerifyAccount HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
      {"POST /api/VerifyAccount HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n", "HTTP/1.1 413"},
  };
  for (const auto& c : cases) {
    RawClient client(srv().port());
    client.send(c.request);
    const std::string answer = client.readAnswer();
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer;
    EXPECT_NE(answer.find("application/json"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"error\":"), std::string::npos) << answer;
    EXPECT_TRUE(client.closedByServer());
  }
  EXPECT_FALSE(srv().newToken().empty());
}

TEST_F(ConnectionsTest, BodyLimitIsTheSameWhateverTheContentType) {
  const std::string token = srv().newToken();
  for (const char* type : {"application/json", "text/plain", "application/x-www-form-urlencoded",
                           "multipart/form-data; boundary=x", "application/octet-stream"}) {
    json body = {{"token", token}, {"number", "0812345678"}, {"padding", std::string(20 * 1024, 'x')}};
    EXPECT_EQ(srv().postRaw("/api/CheckNumberGrade", body.dump(), type).status, 200) << type;
    body["padding"] = std::string(70 * 1024, 'x');
    const Answer big = srv().postRaw("/api/CheckNumberGrade", body.dump(), type);
    EXPECT_EQ(big.status, 413) << type;
    EXPECT_EQ(big.body["error"], "body too large") << type;
    EXPECT_EQ(big.body["detail"], "The request body is larger than 64 KiB.") << type;
  }
}

}  // namespace
}  // namespace service::test
