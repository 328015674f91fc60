// Request framing over raw sockets: a body length that a proxy in front of the service could read
// differently (request smuggling) gets 400 and a closed connection, and the bytes after it are never
// read as another request; plain chunked bodies still work.

#include <string>
#include <vector>

#include "RawClient.h"
#include "ServiceFixture.h"

namespace service::test {
namespace {

const std::string kVerify = R"({"MemberId":"0","UDID":"framing"})";
// What a smuggler hides in the body: it must never be answered.
const std::string kSmuggled = "GET /promo HTTP/1.1\r\nHost: x\r\n\r\n";

std::string chunked(const std::string& body) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size());
  return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
}

using FramingTest = ServiceTest;

TEST_F(FramingTest, AmbiguousBodyLengthsGet400AndTheConnectionCloses) {
  const std::string head =
      "POST /api/VerifyAccount HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  const std::string len = "Content-Length: " + std::to_string(kVerify.size()) + "\r\n";
  const std::vector<std::string> headers = {
      "Transfer-Encoding: gzip\r\n",
      "Transfer-Encoding: identity\r\n",
      "Transfer-Encoding: chunked, identity\r\n",
      "Transfer-Encoding: gzip, chunked\r\n",
      "Transfer-Encoding: chunked, chunked\r\n",
      "Transfer-Encoding: xchunked\r\n",
      "Transfer-Encoding: chunkedx\r\n",
      "Transfer-Encoding: \"chunked\"\r\n",
      "Transfer-Encoding: chunked;q=1\r\n",
      "Transfer-Encoding: \r\n",
      "Transfer-Encoding: ,\r\n",
      "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
      "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
      "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n",
      "Transfer-Encoding: gzip\r\n chunked\r\n",   // obs-fold
      "Transfer-Encoding:\r\n chunked, gzip\r\n",  // obs-fold
      "Transfer-Encoding : chunked\r\n",           // space before the colon
      "Transfer-Encoding\t: chunked\r\n",
      " Transfer-Encoding: chunked\r\n",  // a continuation line with nothing to continue
      "Transfer-Encoding: gzip\r\n" + len,
      "Transfer-Encoding: identity\r\n" + len,
      "Transfer-Encoding: chunked\r\n" + len,
      len + "Transfer-Encoding: chunked\r\n",
      len + "Transfer-Encoding: gzip\r\n",
      "Content-Length: 0\r\nContent-Length: 33\r\n",
      "Content-Length: 33, 0\r\n",
      "Content-Length: +33\r\n",
      "Content-Length: -1\r\n",
  };
  for (const auto& shape : headers) {
    RawClient client(srv().port());
    client.send(head + shape + "\r\n" + kSmuggled);
    const std::string answer = client.readAnswer();
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << shape << answer;
    EXPECT_NE(answer.find("application/json"), std::string::npos) << shape << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << shape << answer;
    EXPECT_TRUE(client.closedByServer()) << shape;
    EXPECT_EQ(client.readAnswer(), "") << shape;
  }
  // HTTP/1.0 has no transfer codings: framing by one is faulty whatever its value.
  RawClient old(srv().port());
  old.send("POST /api/VerifyAccount HTTP/1.0\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
           chunked(kVerify));
  EXPECT_EQ(old.readAnswer().rfind("HTTP/1.1 400", 0), 0u);
  EXPECT_TRUE(old.closedByServer());
}

TEST_F(FramingTest, ALoneChunkedCodingIsReadAndPipelinesAfterIt) {
  for (const char* te : {"chunked", "Chunked", "CHUNKED", "\tchunked\t", "chunked,", ", chunked"}) {
    RawClient client(srv().port());
    client.send(std::string("POST /api/VerifyAccount HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: ") + te +
                "\r\n\r\n" + chunked(kVerify) + kSmuggled);
    const std::string first = client.readAnswer();
    EXPECT_EQ(first.rfind("HTTP/1.1 200", 0), 0u) << te << first;
    EXPECT_NE(first.find("\"Token\""), std::string::npos) << te;
    // Read by its chunks, the body ends where it says; what follows is the next request.
    const std::string second = client.readAnswer();
    EXPECT_EQ(second.rfind("HTTP/1.1 200", 0), 0u) << te << second;
    EXPECT_NE(second.find("text/html"), std::string::npos) << te;
  }
}

}  // namespace
}  // namespace service::test
