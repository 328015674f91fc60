#include "TestSupport.h"
#include "platform/desktop/CurlHttpClient.h"

#include <SDL.h>
#include <SDL_image.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>

namespace platform {
namespace {

using desktop::CurlHttpClient;
using test::Gate;
using test::LoopbackServer;
using test::pumpUntil;

CurlHttpClient::Options shortTimeouts() {
  CurlHttpClient::Options o;
  o.connectTimeout = std::chrono::milliseconds(5000);
  o.stallTimeout = std::chrono::seconds(1);
  return o;
}

HttpRequest post(const std::string& url, std::string body = "{}") {
  HttpRequest r;
  r.url = url;
  r.contentType = "application/json";
  r.body = std::move(body);
  return r;
}

class HttpTest : public ::testing::Test {
 protected:
  void TearDown() override {
    gate_.release();  // let blocked handlers end before the server stops
    server_.stop();
  }
  LoopbackServer server_;
  Gate gate_;
};

TEST_F(HttpTest, PostArrivesWithBodyAndContentTypeAndTheAnswerComesAtPump) {
  std::string seenBody, seenType, seenMethod;
  server_.server().Post("/api/VerifyAccount", [&](const httplib::Request& req, httplib::Response& res) {
    seenBody = req.body;
    seenType = req.get_header_value("Content-Type");
    seenMethod = req.method;
    res.set_content(R"({"Token":"t","version":"110"})", "application/json");
  });
  server_.start();

  CurlHttpClient client(shortTimeouts());
  std::optional<HttpOutcome> outcome;
  const std::string body = R"({"MemberId":"0","UDID":"X1X2X3X4X5","name":"ทดสอบ"})";
  TransferId id =
      client.start(post(server_.url("/api/VerifyAccount"), body), [&](const HttpOutcome& o) { outcome = o; });
  EXPECT_NE(id, 0u);
  EXPECT_FALSE(outcome) << "delivered inside start()";
  EXPECT_EQ(client.activeCount(), 1u);
  ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->delivered) << outcome->error;
  EXPECT_EQ(outcome->status, 200);
  EXPECT_EQ(outcome->body, R"({"Token":"t","version":"110"})");
  EXPECT_EQ(seenMethod, "POST");
  EXPECT_EQ(seenBody, body);
  EXPECT_EQ(seenType, "application/json");
  EXPECT_EQ(client.activeCount(), 0u);
}

TEST_F(HttpTest, EmptyBodyIsDelivered) {
  server_.server().Post("/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "application/json");
  });
  server_.start();
  CurlHttpClient client(shortTimeouts());
  std::optional<HttpOutcome> outcome;
  client.start(post(server_.url("/empty")), [&](const HttpOutcome& o) { outcome = o; });
  ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->delivered) << outcome->error;
  EXPECT_EQ(outcome->body, "");
}

TEST_F(HttpTest, AbortBeforeAndDuringTheTransferMeansNoCallback) {
  server_.server().Post("/fast", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  server_.server().Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
    gate_.wait();
    res.set_content("{}", "application/json");
  });
  server_.start();
  CurlHttpClient client(shortTimeouts());
  int calls = 0;

  TransferId before = client.start(post(server_.url("/fast")), [&](const HttpOutcome&) { ++calls; });
  client.abort(before);
  EXPECT_EQ(client.activeCount(), 0u);

  TransferId during = client.start(post(server_.url("/slow")), [&](const HttpOutcome&) { ++calls; });
  ASSERT_TRUE(pumpUntil(client, [&] { return gate_.waiting() > 0; }));
  client.abort(during);
  client.abort(during);  // again, and an id never given: both ignored
  client.abort(987654);
  gate_.release();

  // A control transfer shows the network has moved on past the aborted ones.
  std::optional<HttpOutcome> control;
  client.start(post(server_.url("/fast")), [&](const HttpOutcome& o) { control = o; });
  ASSERT_TRUE(pumpUntil(client, [&] { return control.has_value(); }));
  for (int i = 0; i < 20; ++i) client.pump();
  EXPECT_EQ(calls, 0);
}

// The usual owner of a transfer: a request object that aborts its transfer when destroyed.
struct Owner {
  CurlHttpClient& client;
  TransferId id = 0;
  explicit Owner(CurlHttpClient& c) : client(c) {}
  ~Owner() { client.abort(id); }
};

TEST_F(HttpTest, CallbackMayDestroyItsOwnerAbortOthersAndStartNewTransfers) {
  server_.server().Post(
      "/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("a", "text/plain"); });
  server_.start();
  CurlHttpClient client(shortTimeouts());

  // Whichever of the two finishes first destroys both owners (its own from inside its own callback),
  // so the other's callback must never run, even when both finished in the same pump.
  std::unique_ptr<Owner> owners[2] = {std::make_unique<Owner>(client), std::make_unique<Owner>(client)};
  int pairCalls = 0;
  std::optional<HttpOutcome> next;
  for (auto& owner : owners) {
    owner->id = client.start(post(server_.url("/a")), [&](const HttpOutcome& o) {
      ++pairCalls;
      EXPECT_EQ(o.body, "a");
      owners[0].reset();
      owners[1].reset();
      client.start(post(server_.url("/a")), [&](const HttpOutcome& n) { next = n; });
    });
  }

  ASSERT_TRUE(pumpUntil(client, [&] { return next.has_value(); }));
  for (int i = 0; i < 20; ++i) client.pump();
  EXPECT_EQ(pairCalls, 1);
  EXPECT_TRUE(next->delivered);
  EXPECT_EQ(next->body, "a");
  EXPECT_EQ(client.activeCount(), 0u);
}

TEST_F(HttpTest, ErrorStatusesAreTransferFailuresWithTheStatus) {
  server_.server().Post("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_content(R"({"Message":"nope"})", "application/json");
  });
  server_.start();
  CurlHttpClient client(shortTimeouts());
  for (int status : {400, 403, 404, 500, 503}) {
    std::optional<HttpOutcome> outcome;
    client.start(post(server_.url("/status/" + std::to_string(status))),
                 [&](const HttpOutcome& o) { outcome = o; });
    ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); })) << status;
    EXPECT_FALSE(outcome->delivered) << status;
    EXPECT_EQ(outcome->status, status);
    EXPECT_NE(outcome->error.find(std::to_string(status)), std::string::npos) << outcome->error;
  }
}

TEST_F(HttpTest, AnswerOverTheBoundFailsAndReadingStops) {
  constexpr std::size_t kBound = 64 * 1024;
  constexpr std::size_t kStreamed = 50u * 1024 * 1024;
  std::atomic<std::size_t> written{0};
  server_.server().Get("/stream", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
      static const std::string chunk(16 * 1024, 'x');
      if (written >= kStreamed) {
        sink.done();
        return true;
      }
      if (!sink.write(chunk.data(), chunk.size())) return false;
      written += chunk.size();
      return true;
    });
  });
  server_.server().Get("/declared", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kBound + 1, 'y'), "application/octet-stream");
  });
  server_.server().Get("/exact", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kBound, 'y'), "application/octet-stream");
  });
  server_.start();
  auto options = shortTimeouts();
  options.maxBodyBytes = kBound;
  CurlHttpClient client(options);

  auto get = [&](const std::string& path) {
    HttpRequest r;
    r.url = server_.url(path);
    r.method = "GET";
    std::optional<HttpOutcome> outcome;
    client.start(r, [&](const HttpOutcome& o) { outcome = o; });
    EXPECT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); })) << path;
    return outcome.value_or(HttpOutcome{});
  };

  HttpOutcome streamed = get("/stream");
  EXPECT_FALSE(streamed.delivered);
  EXPECT_NE(streamed.error.find("larger than"), std::string::npos) << streamed.error;
  // Only what the socket buffers took was sent: the client stopped reading at the bound.
  EXPECT_LT(written.load(), kStreamed / 4);

  HttpOutcome declared = get("/declared");
  EXPECT_FALSE(declared.delivered);
  EXPECT_NE(declared.error.find("larger than"), std::string::npos) << declared.error;

  HttpOutcome exact = get("/exact");
  EXPECT_TRUE(exact.delivered) << exact.error;
  EXPECT_EQ(exact.body.size(), kBound);
}

TEST_F(HttpTest, ServiceThatNeverAnswersFailsAfterTheStallTimeout) {
  server_.server().Post("/silent", [this](const httplib::Request&, httplib::Response& res) {
    gate_.wait();
    res.set_content("{}", "application/json");
  });
  server_.start();
  CurlHttpClient client(shortTimeouts());
  std::optional<HttpOutcome> outcome;
  client.start(post(server_.url("/silent")), [&](const HttpOutcome& o) { outcome = o; });
  ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); }));
  EXPECT_FALSE(outcome->delivered);
  EXPECT_FALSE(outcome->error.empty());
}

TEST_F(HttpTest, ConnectionClosedMidBodyFails) {
  server_.server().Post("/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;
      sink.write("{\"notify\":[", 11);
      return false;  // the connection closes with 989 bytes still owed
    });
  });
  server_.start();
  CurlHttpClient client(shortTimeouts());
  std::optional<HttpOutcome> outcome;
  client.start(post(server_.url("/cut")), [&](const HttpOutcome& o) { outcome = o; });
  ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); }));
  EXPECT_FALSE(outcome->delivered);
  EXPECT_TRUE(outcome->body.empty());
}

TEST(Http, RefusedConnectionAndBadRequestsFailAtPumpNotInsideStart) {
  // A bound socket that does not listen: connecting to it is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/api/VerifyAccount";

  HttpRequest injected = post(refused);
  injected.headers = {{"X-Token", "a\r\nX-Evil: 1"}};
  HttpRequest badMethod = post(refused);
  badMethod.method = "POST /x";
  const std::vector<std::pair<const char*, HttpRequest>> cases = {
      {"refused", post(refused)},
      {"no such scheme", post("gopher://127.0.0.1/")},
      {"file scheme", post("file:///etc/hostname")},
      {"malformed url", post("http://[::1")},
      {"header injection", injected},
      {"bad method", badMethod},
  };
  CurlHttpClient client(shortTimeouts());
  for (const auto& [label, request] : cases) {
    std::optional<HttpOutcome> outcome;
    client.start(request, [&](const HttpOutcome& o) { outcome = o; });
    EXPECT_FALSE(outcome) << label;
    ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); })) << label;
    EXPECT_FALSE(outcome->delivered) << label;
    EXPECT_FALSE(outcome->error.empty()) << label;
  }
  ::close(fd);
}

std::string makePng(int w, int h, std::vector<std::uint8_t>& pixels) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  pixels.clear();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t px[4] = {static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(90 * y), 200,
                                  static_cast<std::uint8_t>(255 - 60 * x)};
      std::memcpy(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch + x * 4, px, 4);
      pixels.insert(pixels.end(), px, px + 4);
    }
  std::string buffer(64 * 1024, '\0');
  SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  EXPECT_EQ(IMG_SavePNG_RW(s, rw, 0), 0) << IMG_GetError();
  buffer.resize(static_cast<std::size_t>(SDL_RWtell(rw)));
  SDL_RWclose(rw);
  SDL_FreeSurface(s);
  return buffer;
}

TEST_F(HttpTest, PictureDownloadDecodesPngAndFailsCleanlyOnOtherBytes) {
  std::vector<std::uint8_t> pixels;
  const std::string png = makePng(3, 2, pixels);
  std::string seenMethod;
  server_.server().Get("/banner.png", [&](const httplib::Request& req, httplib::Response& res) {
    seenMethod = req.method;
    res.set_content(png, "image/png");
  });
  std::string jpeg;
  {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 200, 30, 255));
    std::string buffer(64 * 1024, '\0');
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    ASSERT_EQ(IMG_SaveJPG_RW(s, rw, 0, 90), 0) << IMG_GetError();
    buffer.resize(static_cast<std::size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    jpeg = buffer;
  }
  server_.server().Get("/photo.jpg", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(jpeg, "image/jpeg");
  });
  server_.server().Get("/garbage.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html>not a picture</html>", "image/png");
  });
  server_.server().Get("/truncated.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(png.substr(0, png.size() / 2), "image/png");
  });
  server_.start();
  CurlHttpClient client(shortTimeouts());

  auto fetch = [&](const std::string& path) {
    std::optional<PictureOutcome> outcome;
    client.startPicture(server_.url(path), [&](const PictureOutcome& o) { outcome = o; });
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); })) << path;
    return outcome.value_or(PictureOutcome{});
  };

  PictureOutcome ok = fetch("/banner.png");
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(seenMethod, "GET");
  EXPECT_EQ(ok.bitmap.width, 3);
  EXPECT_EQ(ok.bitmap.height, 2);
  EXPECT_EQ(ok.bitmap.pixels, pixels);

  PictureOutcome photo = fetch("/photo.jpg");
  ASSERT_TRUE(photo.ok) << photo.error;
  EXPECT_EQ(photo.bitmap.width, 8);
  EXPECT_EQ(photo.bitmap.height, 4);
  ASSERT_EQ(photo.bitmap.pixels.size(), 8u * 4 * 4);
  EXPECT_NEAR(photo.bitmap.pixels[1], 200, 8);  // lossy, but green
  EXPECT_EQ(photo.bitmap.pixels[3], 255);

  for (const char* path : {"/garbage.png", "/truncated.png", "/missing.png"}) {
    PictureOutcome bad = fetch(path);
    EXPECT_FALSE(bad.ok) << path;
    EXPECT_FALSE(bad.error.empty()) << path;
    EXPECT_TRUE(bad.bitmap.empty()) << path;
  }
}

TEST(Http, DestroyingTheClientWithTransfersInFlightCallsNothing) {
  int calls = 0;
  {
    CurlHttpClient client(shortTimeouts());
    client.start(post("http://127.0.0.1:1/"), [&](const HttpOutcome&) { ++calls; });
    client.startPicture("http://127.0.0.1:1/x.png", [&](const PictureOutcome&) { ++calls; });
  }
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace platform
