// The HTTP layer: slow and idle clients cannot hold the service up, each phase of a request has a
// deadline, connections stay alive, and the same limits hold whatever the content type.

#include <vector>

#include "RawClient.h"
#include "ServiceFixture.h"
#include "store/SqliteStore.h"

namespace service::test {
namespace {

using nlohmann::json;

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

namespace service::test {
namespace {

// Connection limits, on one io thread so that the order of events is the order of the test.
class ConnectionLimitsTest : public ServiceTest {
 protected:
  void startWithLimits(std::size_t total, std::size_t perAddress) {
    ServerConfig config;
    config.threads = 1;
    config.maxConnections = total;
    config.maxConnectionsPerAddress = perAddress;
    restart(config);
  }
  // One request on `c`, answered: `c` is open and was idle until now.
  static bool serves(RawClient& c) {
    c.send(postText("/api/VerifyAccount", kVerify));
    return c.readAnswer().rfind("HTTP/1.1 200", 0) == 0;
  }
};

TEST_F(ConnectionLimitsTest, AtALimitTheConnectionIdleTheLongestMakesRoom) {
  startWithLimits(4, 3);
  RawClient a(srv().port(), "127.0.0.2");
  ASSERT_TRUE(serves(a));
  RawClient b(srv().port(), "127.0.0.2");
  ASSERT_TRUE(serves(b));
  RawClient c(srv().port(), "127.0.0.2");
  ASSERT_TRUE(serves(c));
  ASSERT_TRUE(serves(a));  // idle since: b, c, a

  // A fourth from the same address: b goes, and the newcomer is served.
  RawClient d(srv().port(), "127.0.0.2");
  EXPECT_TRUE(serves(d));
  EXPECT_TRUE(b.closedByServer());
  // Another address fills the whole: the oldest idle of all (c) goes.
  RawClient e(srv().port(), "127.0.0.3");
  EXPECT_TRUE(serves(e));
  RawClient f(srv().port(), "127.0.0.4");
  EXPECT_TRUE(serves(f));
  EXPECT_TRUE(c.closedByServer());
  for (RawClient* open : {&a, &d, &e, &f}) EXPECT_TRUE(serves(*open));
  EXPECT_EQ(srv().server().connections(), 4u);
}

TEST_F(ConnectionLimitsTest, ConnectionsInTheMiddleOfARequestAreNeverClosedForAnother) {
  startWithLimits(100, 2);
  RawClient a(srv().port(), "127.0.0.5");
  RawClient b(srv().port(), "127.0.0.5");
  const std::string request = postText("/api/VerifyAccount", kVerify);
  a.send(request.substr(0, 20));
  b.send(request.substr(0, 60));
  // Both are reading a request once this one from elsewhere is answered (one io thread, in order).
  RawClient other(srv().port(), "127.0.0.6");
  ASSERT_TRUE(serves(other));

  RawClient refused(srv().port(), "127.0.0.5");
  EXPECT_TRUE(refused.closedByServer());
  a.send(request.substr(20));
  b.send(request.substr(60));
  EXPECT_EQ(a.readAnswer().rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_EQ(b.readAnswer().rfind("HTTP/1.1 200", 0), 0u);
}

// stop() answers every request in flight, also one that waits for its commit, and one whose bytes
// have only just come in, then closes; run() returns.
TEST_F(ConnectionLimitsTest, StoppingAnswersEveryRequestInFlight) {
  if (store_.postgres()) GTEST_SKIP() << "holds SQLite's writer";
  constexpr int kClients = 64;
  constexpr int kDevices = 4;
  std::vector<std::string> tokens;
  for (int i = 0; i < kDevices; ++i) tokens.push_back(srv().newToken("drain-" + std::to_string(i)));
  auto& sqlite = dynamic_cast<SqliteStore&>(srv().store());
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<RawClient>(srv().port()));
  RawClient idle(srv().port());
  {
    // Registrations wait for a commit that cannot happen until the hold ends.
    auto hold = sqlite.holdWrites();
    for (int i = 0; i < kClients; ++i) {
      const int device = (i / 2) % kDevices;
      const std::string& token = tokens[device];
      const std::string reg = "{\"token\":\"" + token +
                              "\",\"name\":\"n\",\"DOB\":\"1990-1-1\",\"udid\":\"drain-" +
                              std::to_string(device) + "\",\"brand\":\"b\"}";
      // Half register, half read; every one is in the service's socket buffers before stop().
      clients[i]->send(
          i % 2 ? postText("/api/RegisterStep1", reg)
                : postText("/api/CheckStella",
                           "{\"token\":\"" + token + "\",\"DOB1\":\"1990-1-5\",\"DOB2\":\"2024-2-10\"}"));
    }
    srv().server().stop();
  }
  for (int i = 0; i < kClients; ++i) {
    const std::string answer = clients[i]->readAnswer();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << i << ": " << answer;
    EXPECT_NE(answer.find(i % 2 ? "\"memberid\"" : "\"stella1\""), std::string::npos) << i;
    // A reading may have been answered before stop(); a registration was still waiting then.
    if (i % 2) {
      EXPECT_NE(answer.find("Connection: close"), std::string::npos) << i;
    }
    EXPECT_TRUE(clients[i]->closedByServer()) << i;
  }
  EXPECT_TRUE(idle.closedByServer());
  EXPECT_EQ(srv().store().memberCount(), kDevices);
  clients.clear();  // else the service waits a moment for them to close their side
  server_.reset();  // joins run(), which has returned
}

}  // namespace
}  // namespace service::test
