/*
 * Drives the desktop HTTP client against servers on the loopback interface and checks what its
 * callbacks receive. A test registers handlers, starts the server, starts a transfer and then
 * pumps the client until the callback has stored an outcome. Handlers run on the server's own
 * threads, so a test reads what they recorded only after an outcome or a gate shows that they got
 * that far. A hand-written socket server takes over where the connection itself matters: how many
 * were opened, and what follows when one dies after a request was read. The picture tests also
 * hook the pixel allocation, to see whether, and on which thread, a decode happens.
 */
#include "PictureFiles.h"
#include "TestCertificate.h"
#include "TestSupport.h"
#include "platform/PictureCodec.h"
#include "platform/desktop/BeastHttpClient.h"

#include <SDL.h>
#include <SDL_image.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace platform {
namespace {

using desktop::BeastHttpClient;
using test::Gate;
using test::LoopbackServer;
using test::pumpUntil;

// The one-second stall limit bounds how long a test against a silent service lasts. Tests that
// need other limits set them on the returned copy before they build the client.
BeastHttpClient::Options shortTimeouts() {
  BeastHttpClient::Options o;
  o.connectTimeout = std::chrono::milliseconds(5000);
  o.stallTimeout = std::chrono::seconds(1);
  return o;
}

// Leaves the method at its default, which the first test sees arrive as POST; callers that want a
// GET or a malformed method overwrite it afterwards.
HttpRequest post(const std::string& url, std::string body = "{}") {
  HttpRequest r;
  r.url = url;
  r.contentType = "application/json";
  r.body = std::move(body);
  return r;
}

// An HTTP/1.1 server by hand, for what cpp-httplib cannot be made to do: read a request and close the
// connection without answering. Keep-alive answers otherwise. Each connection has a thread of its own.
class RawServer {
 public:
  // Given the number of the request on its connection (1 for the first), true: close after reading it.
  using CloseAfter = std::function<bool(int requestOnConnection)>;

  // The socket is listening before the constructor returns, so url() can be used at once: a
  // connection made before the thread reaches accept waits in the backlog.
  explicit RawServer(CloseAfter closeAfter) : closeAfter_(std::move(closeAfter)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    // The zeroed address leaves the port at 0, which lets the kernel choose a free one;
    // getsockname below reads back which it was.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listen_, 16);
    // The accepting thread sleeps in poll without a time limit; a byte written to this pipe is
    // what wakes it for the shutdown.
    if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    // Started last, because the thread reads the listening socket and the pipe without a lock.
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  // The order matters. The acceptor ends first, so that no connection is added any more; then the
  // blocked readers are woken and joined; the descriptors are closed last, when no thread can use
  // them.
  ~RawServer() {
    if (::write(stop_[1], "x", 1) != 1) ADD_FAILURE() << "cannot stop the server";
    acceptor_.join();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Shutdown makes a blocked recv return but keeps the descriptor number taken. Closing here
      // could let the number be reused while a serving thread still reads from it.
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    // Joined without the lock, since a serving thread may still need it to record a body. The list
    // cannot change here: the acceptor, the only one to add to it, has ended.
    for (auto& t : connections_) t.join();
    for (int fd : open_) ::close(fd);
    ::close(listen_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  // The path must begin with a slash, as it directly follows the port.
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Every request body read, in the order read.
  std::vector<std::string> bodies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bodies_;
  }
  // Counts the connections ever accepted, closed ones included, because a finished thread stays in
  // the list until the destructor joins it.
  int connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(connections_.size());
  }

 private:
  void acceptLoop() {
    pollfd fds[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // The stop pipe is checked before accepting, so a pending connection cannot keep the loop
    // alive once the destructor has written its byte.
    while (::poll(fds, 2, -1) > 0 && !(fds[1].revents & POLLIN)) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Held over both insertions, so that the descriptor and its thread are recorded together.
      // The new thread can start at once; it needs this lock only when it has a body to record.
      std::lock_guard<std::mutex> lock(mutex_);
      open_.push_back(fd);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }
  // Answers the requests of one connection in turn until the peer closes, the destructor shuts the
  // socket down or closeAfter_ says to stop. It never closes the descriptor itself: that is left
  // to the destructor.
  void serve(int fd) {
    std::string in;
    char buffer[4096];
    for (int n = 1;; ++n) {
      std::size_t end;
      // The header may arrive in pieces, so the whole buffer is searched again after each read
      // until the blank line is there. Bytes left over from the previous request are looked at
      // before anything is read.
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        in.append(buffer, static_cast<std::size_t>(got));
      }
      // Stays 0 for a request without a Content-Length, such as a GET, which then ends at its
      // blank line.
      std::size_t length = 0;
      std::string head = in.substr(0, end);
      // Header names are case-insensitive, so the search runs on a lower-cased copy; the body is
      // later taken from the untouched buffer.
      std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
      // The name with its colon is 15 characters long, so the number begins at 15 past the match;
      // stoul skips the space before it.
      if (auto at = head.find("content-length:"); at != std::string::npos)
        length = std::stoul(head.substr(at + 15));
      // The 4 is the blank line's own bytes. With the header's end found at 100 and a length of 7,
      // the request is complete at 111 bytes.
      while (in.size() < end + 4 + length) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        in.append(buffer, static_cast<std::size_t>(got));
      }
      {
        // Recorded before the connection is closed or answered, so a client that has seen either
        // outcome finds its body already in bodies().
        std::lock_guard<std::mutex> lock(mutex_);
        bodies_.push_back(in.substr(end + 4, length));
      }
      // Removes just this request; what has arrived of the next one stays for the next round.
      in.erase(0, end + 4 + length);
      // The client sees the connection end without a single byte of an answer, although its
      // request was read in full.
      if (closeAfter_(n)) {
        ::shutdown(fd, SHUT_RDWR);
        return;
      }
      // The answer carries the request's number on its connection, so a test can tell a fresh
      // connection from a reused one: the first request gets {"answer":1}, whose length is 12.
      const std::string body = "{\"answer\":" + std::to_string(n) + "}";
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
      // Without MSG_NOSIGNAL, sending to a connection the client has closed would raise SIGPIPE
      // and end the whole test process.
      if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) return;
    }
  }

  // Called from each connection's thread without the lock, so it must bear being called by several
  // threads at once.
  CloseAfter closeAfter_;
  int listen_ = -1;
  // The read end comes first and is polled by the acceptor; the write end is used by the
  // destructor.
  int stop_[2] = {-1, -1};
  int port_ = 0;
  std::thread acceptor_;
  // Guards connections_, open_ and bodies_ while the threads run; mutable so that the const
  // readers can lock it.
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  // Holds a descriptor until the destructor, even after its serving thread has returned, so that
  // each is closed exactly once.
  std::vector<int> open_;
  std::vector<std::string> bodies_;
};

// Gives each test its own server and gate. Handlers are registered before start(), and TearDown
// runs after the test body's locals, the client among them, are gone.
class HttpTest : public ::testing::Test {
 protected:
  void TearDown() override {
    gate_.release();  // let blocked handlers end before the server stops
    server_.stop();
  }
  LoopbackServer server_;
  // A handler that waits here holds back its answer; waiting() tells the test that the request has
  // reached the handler.
  Gate gate_;
};

TEST_F(HttpTest, PostArrivesWithBodyAndContentTypeAndTheAnswerComesAtPump) {
  // Written on a server thread. The test reads them after the outcome has arrived, which the
  // server sends only once the handler has returned.
  std::string seenBody, seenType, seenMethod;
  server_.server().Post("/api/VerifyAccount", [&](const httplib::Request& req, httplib::Response& res) {
    seenBody = req.body;
    seenType = req.get_header_value("Content-Type");
    seenMethod = req.method;
    res.set_content(R"({"Token":"t","version":"110"})", "application/json");
  });
  server_.start();

  BeastHttpClient client(shortTimeouts());
  std::optional<HttpOutcome> outcome;
  // Text outside ASCII shows that the body travels as plain bytes, neither converted nor cut.
  const std::string body = R"({"MemberId":"0","UDID":"X1X2X3X4X5","name":"ทดสอบ"})";
  TransferId id =
      client.start(post(server_.url("/api/VerifyAccount"), body), [&](const HttpOutcome& o) { outcome = o; });
  // Zero must never be a real id, since Owner further down uses it for a transfer not yet started.
  EXPECT_NE(id, 0u);
  EXPECT_FALSE(outcome) << "delivered inside start()";
  // A transfer counts as active until its callback has been run by pump, or until it is aborted.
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

// An answer without content is still a success; the client must not take the empty body for a
// missing answer.
TEST_F(HttpTest, EmptyBodyIsDelivered) {
  server_.server().Post("/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "application/json");
  });
  server_.start();
  BeastHttpClient client(shortTimeouts());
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
  BeastHttpClient client(shortTimeouts());
  int calls = 0;

  // Nothing is pumped between start and abort, so however far the network got in the meantime, the
  // callback cannot have run yet.
  TransferId before = client.start(post(server_.url("/fast")), [&](const HttpOutcome&) { ++calls; });
  client.abort(before);
  // The count drops within abort() itself and does not wait for the next pump.
  EXPECT_EQ(client.activeCount(), 0u);

  TransferId during = client.start(post(server_.url("/slow")), [&](const HttpOutcome&) { ++calls; });
  // Once the handler waits at the gate the request is known to have arrived, so the abort hits a
  // transfer that is truly under way.
  ASSERT_TRUE(pumpUntil(client, [&] { return gate_.waiting() > 0; }));
  client.abort(during);
  client.abort(during);  // again, and an id never given: both ignored
  client.abort(987654);
  gate_.release();

  // A control transfer shows the network has moved on past the aborted ones.
  std::optional<HttpOutcome> control;
  client.start(post(server_.url("/fast")), [&](const HttpOutcome& o) { control = o; });
  ASSERT_TRUE(pumpUntil(client, [&] { return control.has_value(); }));
  // A callback queued by mistake gets twenty more chances to run before the count is checked.
  for (int i = 0; i < 20; ++i) client.pump();
  EXPECT_EQ(calls, 0);
}

// The usual owner of a transfer: a request object that aborts its transfer when destroyed.
struct Owner {
  // Must outlive the owner, whose destructor calls it; the test therefore declares the client
  // before the owners.
  BeastHttpClient& client;
  // Stays 0 until start() has returned, and aborting 0 has to do nothing.
  TransferId id = 0;
  explicit Owner(BeastHttpClient& c) : client(c) {}
  // This can run inside the transfer's own callback, so abort must also accept an id that is just
  // being delivered.
  ~Owner() { client.abort(id); }
};

TEST_F(HttpTest, CallbackMayDestroyItsOwnerAbortOthersAndStartNewTransfers) {
  server_.server().Post(
      "/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("a", "text/plain"); });
  server_.start();
  BeastHttpClient client(shortTimeouts());

  // Whichever of the two finishes first destroys both owners (its own from inside its own callback),
  // so the other's callback must never run, even when both finished in the same pump.
  std::unique_ptr<Owner> owners[2] = {std::make_unique<Owner>(client), std::make_unique<Owner>(client)};
  int pairCalls = 0;
  std::optional<HttpOutcome> next;
  for (auto& owner : owners) {
    // The id is stored in time, because start() never calls back before it returns.
    owner->id = client.start(post(server_.url("/a")), [&](const HttpOutcome& o) {
      ++pairCalls;
      EXPECT_EQ(o.body, "a");
      // One of these two resets aborts the transfer whose callback is running. The client has to
      // keep that callback alive all the same, as the lines after it still use the captures.
      owners[0].reset();
      owners[1].reset();
      // This transfer has no owner, so nothing aborts it; its outcome proves that a start from
      // inside a callback works.
      client.start(post(server_.url("/a")), [&](const HttpOutcome& n) { next = n; });
    });
  }

  ASSERT_TRUE(pumpUntil(client, [&] { return next.has_value(); }));
  // If the second callback of the pair were merely late, these pumps would bring it out and
  // pairCalls would be 2.
  for (int i = 0; i < 20; ++i) client.pump();
  EXPECT_EQ(pairCalls, 1);
  EXPECT_TRUE(next->delivered);
  EXPECT_EQ(next->body, "a");
  EXPECT_EQ(client.activeCount(), 0u);
}

TEST_F(HttpTest, ErrorStatusesAreTransferFailuresWithTheStatus) {
  server_.server().Post("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    // The status comes from the path, so one handler serves every code in the loop: /status/404
    // answers 404.
    res.status = std::stoi(req.matches[1]);
    res.set_content(R"({"Message":"nope"})", "application/json");
  });
  server_.start();
  BeastHttpClient client(shortTimeouts());
  for (int status : {400, 403, 404, 500, 503}) {
    std::optional<HttpOutcome> outcome;
    client.start(post(server_.url("/status/" + std::to_string(status))),
                 [&](const HttpOutcome& o) { outcome = o; });
    ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); })) << status;
    // An answer did arrive, yet it counts as not delivered; the status is kept beside the error so
    // that a caller can tell 403 from 503.
    EXPECT_FALSE(outcome->delivered) << status;
    EXPECT_EQ(outcome->status, status);
    EXPECT_NE(outcome->error.find(std::to_string(status)), std::string::npos) << outcome->error;
  }
}

TEST_F(HttpTest, AnswerOverTheBoundFailsAndReadingStops) {
  // The limit is 65536 bytes. The three paths stream far past it, declare one byte more than it,
  // and meet it exactly.
  constexpr std::size_t kBound = 64 * 1024;
  constexpr std::size_t kStreamed = 50u * 1024 * 1024;
  // Atomic because the handler's thread adds to it while the test's thread reads it.
  std::atomic<std::size_t> written{0};
  server_.server().Get("/stream", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",  // not compressed: each byte goes out
                                     [&](size_t, httplib::DataSink& sink) {
                                       // Static, so the 16 KiB block is built once and not at each
                                       // call of the provider. Four such blocks reach the bound.
                                       static const std::string chunk(16 * 1024, 'x');
                                       if (written >= kStreamed) {
                                         sink.done();
                                         return true;
                                       }
                                       // The write fails once the client has closed the
                                       // connection. Returning false ends the stream there, which
                                       // is why the count shows how far the client let it go.
                                       if (!sink.write(chunk.data(), chunk.size())) return false;
                                       written += chunk.size();
                                       return true;
                                     });
  });
  server_.server().Get("/declared", [&](const httplib::Request&, httplib::Response& res) {
    // Its Content-Length says 65537, so this answer is known to be too long before any of the body
    // is read.
    res.set_content(std::string(kBound + 1, 'y'), "application/octet-stream");
  });
  server_.server().Get("/exact", [&](const httplib::Request&, httplib::Response& res) {
    // The bound is inclusive: a body of exactly this size must still be delivered.
    res.set_content(std::string(kBound, 'y'), "application/octet-stream");
  });
  server_.start();
  auto options = shortTimeouts();
  options.maxBodyBytes = kBound;
  BeastHttpClient client(options);

  // Uses EXPECT because the fatal ASSERT macros need a function returning void. If nothing
  // arrives, the caller gets a default outcome instead of an empty optional.
  auto get = [&](const std::string& path) {
    HttpRequest r;
    r.url = server_.url(path);
    r.method = "GET";
    std::optional<HttpOutcome> outcome;
    client.start(r, [&](const HttpOutcome& o) { outcome = o; });
    EXPECT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); })) << path;
    return outcome.value_or(HttpOutcome{});
  };

  // The allowance checked below is a quarter of 50 MiB, or 12.5 MiB: ample for the buffers on both
  // sides, yet far from the whole stream.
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
  // The gate stays shut until TearDown, so only the client's one-second stall limit can end this
  // transfer.
  server_.server().Post("/silent", [this](const httplib::Request&, httplib::Response& res) {
    gate_.wait();
    res.set_content("{}", "application/json");
  });
  server_.start();
  BeastHttpClient client(shortTimeouts());
  std::optional<HttpOutcome> outcome;
  client.start(post(server_.url("/silent")), [&](const HttpOutcome& o) { outcome = o; });
  ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); }));
  EXPECT_FALSE(outcome->delivered);
  EXPECT_FALSE(outcome->error.empty());
}

TEST_F(HttpTest, ConnectionClosedMidBodyFails) {
  server_.server().Post("/cut", [](const httplib::Request&, httplib::Response& res) {
    // The header promises 1000 bytes, which lets the client notice that the body is incomplete
    // when the connection ends.
    res.set_content_provider(1000, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;
      sink.write("{\"notify\":[", 11);
      return false;  // the connection closes with 989 bytes still owed
    });
  });
  server_.start();
  BeastHttpClient client(shortTimeouts());
  std::optional<HttpOutcome> outcome;
  client.start(post(server_.url("/cut")), [&](const HttpOutcome& o) { outcome = o; });
  ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); }));
  EXPECT_FALSE(outcome->delivered);
  // The 11 bytes that did arrive are not passed on, so a caller cannot mistake a fragment for an
  // answer.
  EXPECT_TRUE(outcome->body.empty());
}

TEST(Http, RefusedConnectionAndBadRequestsFailAtPumpNotInsideStart) {
  // A bound socket that does not listen: connecting to it is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket keeps the port until the end of the test, so no other process can begin to listen
  // there and accept the connection.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/api/VerifyAccount";

  HttpRequest injected = post(refused);
  // Written out as it stands, this value would end its own header line and add a second header to
  // the request.
  injected.headers = {{"X-Token", "a\r\nX-Evil: 1"}};
  HttpRequest badMethod = post(refused);
  // The space and the path inside the method would change the request line, so it has to be
  // rejected as a method.
  badMethod.method = "POST /x";
  // Each of these is to be reported in the same way, through the callback during a pump, even
  // where the request could be rejected without touching the network.
  const std::vector<std::pair<const char*, HttpRequest>> cases = {
      {"refused", post(refused)},
      {"no such scheme", post("gopher://127.0.0.1/")},
      {"file scheme", post("file:///etc/hostname")},
      {"malformed url", post("http://[::1")},
      {"header injection", injected},
      {"bad method", badMethod},
  };
  BeastHttpClient client(shortTimeouts());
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

// Returns the encoded file and fills pixels with the same picture as tightly packed RGBA rows from
// the top, the form in which the decoded bitmap is compared.
std::string makePng(int w, int h, std::vector<std::uint8_t>& pixels) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  pixels.clear();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The colours differ by position, so swapped axes or channels would show: the pixel at x 2,
      // y 1 is 80, 90, 200, 135. The casts keep values within a byte only up to x 4 and y 2.
      const std::uint8_t px[4] = {static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(90 * y), 200,
                                  static_cast<std::uint8_t>(255 - 60 * x)};
      // Rows are reached through the pitch, as SDL may pad them; the expected pixels are packed
      // without padding.
      std::memcpy(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch + x * 4, px, 4);
      pixels.insert(pixels.end(), px, px + 4);
    }
  std::string buffer(64 * 1024, '\0');
  SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  // The 0 keeps the stream open after saving, because its position is needed next as the length of
  // the file.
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
    // One opaque colour over the whole picture, so that lossy compression changes it very little.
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
    // Half of the file still begins like a proper PNG, so the failure has to come from the
    // decoding and not from a look at the first bytes.
    res.set_content(png.substr(0, png.size() / 2), "image/png");
  });
  server_.start();
  BeastHttpClient client(shortTimeouts());

  // Also checks for each path that start returns before the callback runs, whether the picture
  // turns out good or bad.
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
  // PNG is lossless, so all 24 bytes must match, the partly transparent alpha values among them.
  EXPECT_EQ(ok.bitmap.pixels, pixels);

  PictureOutcome photo = fetch("/photo.jpg");
  ASSERT_TRUE(photo.ok) << photo.error;
  EXPECT_EQ(photo.bitmap.width, 8);
  EXPECT_EQ(photo.bitmap.height, 4);
  // Eight by four pixels of four bytes make 128, although a JPEG itself stores no alpha.
  ASSERT_EQ(photo.bitmap.pixels.size(), 8u * 4 * 4);
  EXPECT_NEAR(photo.bitmap.pixels[1], 200, 8);  // lossy, but green
  // With no alpha in the file, the decoder has to fill in full opacity.
  EXPECT_EQ(photo.bitmap.pixels[3], 255);

  // No handler exists for the last path, so it fails with the server's 404; the first two arrive
  // well and fail in the decoder.
  for (const char* path : {"/garbage.png", "/truncated.png", "/missing.png"}) {
    PictureOutcome bad = fetch(path);
    EXPECT_FALSE(bad.ok) << path;
    EXPECT_FALSE(bad.error.empty()) << path;
    EXPECT_TRUE(bad.bitmap.empty()) << path;
  }
}

// libcurl sends a request again by itself when a reused connection dies before any answer; for a POST
// that would be a second registration. Each POST reaches the server once, and one whose connection died
// after it was read ends as a failure.
TEST(Http, APostIsSentAtMostOnceAlsoWhenItsConnectionDiesAfterItWasRead) {
  struct Case {
    const char* label;
    RawServer::CloseAfter closeAfter;
    // What is expected of the second POST; the first one's outcome is not checked.
    bool secondDelivered;
  };
  // In the first case a second POST on the reused connection would be request 2 there and lose its
  // answer. That it is delivered shows it went on a new connection, as request 1.
  const std::vector<Case> cases = {
      {"a reused connection closes after reading", [](int n) { return n >= 2; }, true},
      {"every connection closes after reading", [](int) { return true; }, false},
  };
  for (const Case& c : cases) {
    RawServer server(c.closeAfter);
    BeastHttpClient client(shortTimeouts());
    std::vector<HttpOutcome> outcomes;
    for (const char* body : {R"({"n":1})", R"({"n":2})"}) {
      std::optional<HttpOutcome> outcome;
      client.start(post(server.url("/api/RegisterStep1"), body), [&](const HttpOutcome& o) { outcome = o; });
      ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); })) << c.label;
      outcomes.push_back(*outcome);
    }
    // The whole list is compared, so a POST sent a second time would show up as an extra entry.
    EXPECT_EQ(server.bodies(), (std::vector<std::string>{R"({"n":1})", R"({"n":2})"})) << c.label;
    EXPECT_EQ(outcomes[1].delivered, c.secondDelivered) << c.label << ": " << outcomes[1].error;
  }
}

// Pictures may share a connection: a GET is safe to send again.
TEST(Http, PicturesReuseTheirConnection) {
  RawServer server([](int) { return false; });
  BeastHttpClient client(shortTimeouts());
  for (int i = 0; i < 3; ++i) {
    std::optional<PictureOutcome> outcome;
    client.startPicture(server.url("/p.png"), [&](const PictureOutcome& o) { outcome = o; });
    ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); }));
    // The failure comes from decoding, after the answer was read to its end, so the connection
    // remains fit for the next picture.
    EXPECT_FALSE(outcome->ok);  // the answer is JSON, not a picture
  }
  EXPECT_EQ(server.connections(), 1);
}

// Redirects are followed to http and https addresses only, at most five; a 303 (and a 301 or 302 after a
// POST) goes on as a GET without the body, a 307 keeps both.
TEST_F(HttpTest, RedirectsAreFollowedWithinBounds) {
  auto& s = server_.server();
  // Both targets answer with the method and the body they received, so the final answer shows what
  // the redirect made of the request.
  s.Get("/dir/target", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("GET " + req.body, "text/plain");
  });
  s.Post("/dir/target", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("POST " + req.body, "text/plain");
  });
  // A relative target is resolved against the directory of the current path: from /dir/relative it
  // leads to /dir/target.
  s.Get("/dir/relative",
        [](const httplib::Request&, httplib::Response& res) { res.set_redirect("target", 302); });
  s.Get("/absolute-path",
        [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/dir/target", 301); });
  s.Post("/see-other",
         [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/dir/target", 303); });
  s.Post("/temporary",
         [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/dir/target", 307); });
  // Redirects to itself without end, so only the client's own limit can stop it.
  s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
  s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/hostname", 302);
  });
  s.Get("/full-url", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server_.url("/dir/target"), 302);
  });
  server_.start();

  struct Case {
    const char* path;
    const char* method;
    bool delivered;
    // The exact body if the request is to be delivered, otherwise a part of the error text.
    const char* bodyOrError;
  };
  const std::vector<Case> cases = {
      {"/dir/relative", "GET", true, "GET "},
      {"/absolute-path", "GET", true, "GET "},
      {"/full-url", "GET", true, "GET "},
      {"/see-other", "POST", true, "GET "},
      {"/temporary", "POST", true, "POST {\"n\":1}"},
      {"/loop", "GET", false, "redirects"},
      {"/to-file", "GET", false, "unsupported scheme"},
  };
  BeastHttpClient client(shortTimeouts());
  for (const Case& c : cases) {
    HttpRequest r = post(server_.url(c.path), R"({"n":1})");
    r.method = c.method;
    // Without this a GET would carry the JSON body too, and the target's echo would no longer be a
    // bare "GET ".
    if (r.method == "GET") r.body.clear();
    std::optional<HttpOutcome> outcome;
    client.start(r, [&](const HttpOutcome& o) { outcome = o; });
    ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); })) << c.path;
    EXPECT_EQ(outcome->delivered, c.delivered) << c.path << ": " << outcome->error;
    if (c.delivered)
      EXPECT_EQ(outcome->body, c.bodyOrError) << c.path;
    else
      EXPECT_NE(outcome->error.find(c.bodyOrError), std::string::npos) << c.path << ": " << outcome->error;
  }
}

// A kept connection the server closed meanwhile: the GET goes again on a new one instead of failing.
TEST(Http, AGetOnAKeptConnectionThatTheServerClosedGoesOnANewOne) {
  // Drops the second request on a connection after reading it. The first GET is answered, the
  // second meets the close on the kept connection, and its repeat is request 1 on a new one.
  RawServer server([](int n) { return n == 2; });
  BeastHttpClient client(shortTimeouts());
  std::vector<HttpOutcome> outcomes;
  for (int i = 0; i < 2; ++i) {
    HttpRequest r;
    r.url = server.url("/api/Banner");
    r.method = "GET";
    std::optional<HttpOutcome> outcome;
    client.start(r, [&](const HttpOutcome& o) { outcome = o; });
    ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); }));
    outcomes.push_back(*outcome);
  }
  EXPECT_TRUE(outcomes[1].delivered) << outcomes[1].error;
  EXPECT_EQ(outcomes[1].body, R"({"answer":1})");  // the first request on the second connection
  // Exactly two: one connection kept from the first GET and one opened for the repeat.
  EXPECT_EQ(server.connections(), 2);
}

// Over https the server's certificate is checked against the authorities given (none but the system's:
// refused), and each POST goes on a connection of its own, resuming the TLS session of the one before.
TEST(Http, HttpsChecksTheServersCertificateAndSendsEachPostOnItsOwnConnection) {
  // Declared first so that the directory with the certificate files outlasts the server and the
  // clients.
  test::TempDir dir;
  const apitest::TestCertificate certificate(dir.path());
  ASSERT_TRUE(certificate.ok());
  httplib::SSLServer server(certificate.certificateFile().c_str(), certificate.keyFile().c_str());
  ASSERT_TRUE(server.is_valid());
  server.Post("/api/VerifyAccount", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.body, "application/json");
  });
  // Binding apart from serving makes the port known here, before the thread starts.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/api/VerifyAccount";

  auto send = [&](BeastHttpClient& client) {
    std::optional<HttpOutcome> outcome;
    client.start(post(url, R"({"n":1})"), [&](const HttpOutcome& o) { outcome = o; });
    EXPECT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); }));
    return outcome.value_or(HttpOutcome{});
  };
  {
    BeastHttpClient untrusting(shortTimeouts());  // the system's authorities only
    const HttpOutcome refused = send(untrusting);
    EXPECT_FALSE(refused.delivered);
    // The error must name TLS, so that a refused connection or a timeout does not pass for a
    // rejected certificate.
    EXPECT_NE(refused.error.find("TLS"), std::string::npos) << refused.error;
  }
  auto options = shortTimeouts();
  // The only change from the client refused above is the authority that vouches for the
  // certificate.
  options.caFile = certificate.caFile();
  BeastHttpClient client(options);
  // OpenSSL counts the handshakes for the server's whole context, the refused client's among them,
  // so the three POSTs are measured from here.
  const long before = SSL_CTX_sess_accept(server.ssl_context());
  for (int i = 0; i < 3; ++i) {
    const HttpOutcome answer = send(client);
    EXPECT_TRUE(answer.delivered) << answer.error;
    EXPECT_EQ(answer.body, R"({"n":1})");
  }
  EXPECT_EQ(SSL_CTX_sess_accept(server.ssl_context()) - before, 3);
  // The connections after the first resume its TLS session: no full handshake for each POST.
  EXPECT_EQ(SSL_CTX_sess_hits(server.ssl_context()), 2);
  // Stopping makes listen_after_bind return on the serving thread; without it the join would never
  // end.
  server.stop();
  serving.join();
}

// A service that sends one byte every little while never stalls, but never finishes either: the deadline
// ends it, the request's own or the client's default.
TEST_F(HttpTest, ATricklingAnswerFailsAtTheDeadline) {
  // Runs on over both requests and is not reset between them.
  std::atomic<int> sent{0};
  constexpr int kTrickled = 400;  // 8 s at its pace: far beyond the deadlines below
  server_.server().Post("/trickle", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/octet-stream",  // not compressed: each byte goes out
        [&](size_t, httplib::DataSink& sink) {
          if (sent >= kTrickled) {
            sink.done();
            return true;
          }
          // The gap of 20 ms is far below the one-second stall limit, so the stall check never
          // ends this transfer.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the server's own pace
          ++sent;
          return sink.write(" ", 1);
        });
  });
  server_.start();

  auto options = shortTimeouts();
  options.requestDeadline = std::chrono::milliseconds(400);
  BeastHttpClient client(options);
  // Zero means that the request sets no deadline and the client's 400 ms apply; 250 ms replaces
  // that default.
  for (std::chrono::milliseconds deadline : {std::chrono::milliseconds(0), std::chrono::milliseconds(250)}) {
    HttpRequest request = post(server_.url("/trickle"));
    request.deadline = deadline;
    std::optional<HttpOutcome> outcome;
    client.start(request, [&](const HttpOutcome& o) { outcome = o; });
    ASSERT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->delivered);
    // The error has to name the deadline that applied: "deadline of 400 ms" in the first round,
    // "deadline of 250 ms" in the second.
    const std::string expected =
        std::to_string((deadline.count() ? deadline : options.requestDeadline).count());
    EXPECT_NE(outcome->error.find("deadline of " + expected + " ms"), std::string::npos) << outcome->error;
    // At 20 ms a byte the two deadlines leave time for about 32 bytes in total, so reaching 400
    // would mean that the answer ran to its end.
    EXPECT_LT(sent.load(), kTrickled);
  }
}

std::atomic<std::size_t> pictureAllocations{0};
// Holds the thread of the latest allocation, for comparison with the pumping thread.
std::atomic<std::thread::id> decodingThread{};
Gate* decodeGate = nullptr;  // when set, a decode waits in its allocation until released

// Runs on whichever thread allocates the pixels; blocking here therefore holds a decode in the
// middle of its work.
void notePictureAllocation(std::size_t) {
  ++pictureAllocations;
  decodingThread = std::this_thread::get_id();
  if (decodeGate) decodeGate->wait();
}

// Being an object, it takes the hook out again even when a failed ASSERT leaves the test early, so
// later tests are not affected.
struct HookInstalled {
  HookInstalled() { setPixelAllocationHook(notePictureAllocation); }
  ~HookInstalled() {
    setPixelAllocationHook(nullptr);
    decodeGate = nullptr;
  }
};

// The 1.2 MB banner of 20000 x 20000 that once took 3 GB: refused from its header. What is decoded is
// decoded off the thread that pumps; a picture aborted while it decodes is never delivered.
TEST_F(HttpTest, PicturesDecodeOffThePumpingThreadAndBombsAreRefused) {
  const std::string good = test::pngBytes(test::gradient(6, 4));
  // The same small file with only the size it claims changed; honoured, that size would need 1.6
  // billion bytes at four a pixel.
  const std::string bomb = test::withPngSize(good, 20000, 20000);
  server_.server().Get("/good.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(good, "image/png");
  });
  server_.server().Get("/bomb.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(bomb, "image/png");
  });
  server_.start();
  // Installed before the client exists and so removed after the client has been destroyed.
  HookInstalled hook;
  BeastHttpClient client(shortTimeouts());
  auto fetch = [&](const std::string& path) {
    std::optional<PictureOutcome> outcome;
    client.startPicture(server_.url(path), [&](const PictureOutcome& o) { outcome = o; });
    EXPECT_TRUE(pumpUntil(client, [&] { return outcome.has_value(); })) << path;
    return outcome.value_or(PictureOutcome{});
  };

  pictureAllocations = 0;
  const PictureOutcome refused = fetch("/bomb.png");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("20000 x 20000"), std::string::npos) << refused.error;
  // No allocation at all proves that the size was judged before any memory was asked for.
  EXPECT_EQ(pictureAllocations.load(), 0u);

  const PictureOutcome shown = fetch("/good.png");
  ASSERT_TRUE(shown.ok) << shown.error;
  EXPECT_EQ(shown.bitmap.width, 6);
  EXPECT_EQ(shown.bitmap.pixels.size(), 6u * 4 * 4);
  EXPECT_EQ(pictureAllocations.load(), 1u);
  EXPECT_NE(decodingThread.load(), std::this_thread::get_id());

  // Set only now, because the fetches above had to decode without being held.
  Gate decoding;
  decodeGate = &decoding;
  int calls = 0;
  const TransferId id =
      client.startPicture(server_.url("/good.png"), [&](const PictureOutcome&) { ++calls; });
  // A waiting decode shows that the download is over and the abort comes while the decoder is at
  // work.
  ASSERT_TRUE(pumpUntil(client, [&] { return decoding.waiting() > 0; }));
  client.abort(id);
  EXPECT_EQ(client.activeCount(), 0u);
  // Opened before the next fetch, which needs the decoder that is being held here.
  decoding.release();
  // The decoder works in order: once this one is in, the aborted one has ended.
  EXPECT_TRUE(fetch("/good.png").ok);
  EXPECT_EQ(calls, 0);
}

TEST(Http, DestroyingTheClientWithTransfersInFlightCallsNothing) {
  int calls = 0;
  {
    // The inner scope destroys the client without a single pump, so whatever the network has found
    // out by then has to be dropped.
    BeastHttpClient client(shortTimeouts());
    client.start(post("http://127.0.0.1:1/"), [&](const HttpOutcome&) { ++calls; });
    client.startPicture("http://127.0.0.1:1/x.png", [&](const PictureOutcome&) { ++calls; });
  }
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace platform
