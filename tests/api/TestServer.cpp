/*
 * Runs an HTTP or HTTPS server inside the test process and plays back a scripted reply for each
 * path. Constructing a TestServer binds the port and starts the accept thread; a GET or POST then
 * passes through handle(), which records it, looks up its reply and either parks the worker or
 * prepares the answer. The request list, the replies and the counters are shared between the test
 * thread and the workers under mutex_, while answered_ and released_ carry the wake-ups between
 * them. RefusingPort is independent of all this and only reserves a port.
 */
#include "TestServer.h"

#include "TestCertificate.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace apitest {

namespace {
constexpr std::size_t kHugeBytes = 50u * 1024u * 1024u;
constexpr std::size_t kChunk = 64u * 1024u;

// The server writes to sockets the client has closed; that must not end the test process.
void ignoreBrokenPipes() {
  static const bool once = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)once;
}

// Sends at most one 64 KB piece per call, so the library has to call again for the rest: 50 MB
// takes 800 full pieces. The result of write() is passed on, so a client that hangs up ends the
// transfer.
bool writeFiller(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
  static const std::string chunk = [] {
    std::string c = "{\"a\":\"";
    c.resize(kChunk, 'x');
    return c;
  }();
  const std::size_t n = std::min(length, chunk.size());
  (void)offset;
  return sink.write(chunk.data(), n);
}
}  // namespace

TestServer::TestServer() : server_(std::make_unique<httplib::Server>()) {
  start();
}

TestServer::TestServer(const TestCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.certificateFile().c_str(),
                                                   certificate.keyFile().c_str())),
      scheme_("https") {
  // Thrown before start(), so no thread exists yet; a constructor that throws gets no destructor
  // call that could join one.
  if (!certificate.ok() || !server_->is_valid())
    throw std::runtime_error("test server: no usable certificate");
  start();
}

void TestServer::start() {
  ignoreBrokenPipes();
  server_->set_keep_alive_max_count(1);
  server_->Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
  server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
  // The logger runs once an answer has been written (or its writing failed): the "answer written" event.
  server_->set_logger([this](const httplib::Request&, const httplib::Response&) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++answersWritten_;
    }
    answered_.notify_all();
  });
  server_->set_tcp_nodelay(true);  // else each answer waits out a delayed ACK
  // Bound on the caller's thread, so port_ is set before the constructor returns and url() can
  // read it without the lock.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: no free loopback port");
  // returned_ covers a listen that ends by itself, for instance on an error: without it the
  // destructor could wait forever for is_running().
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    returned_ = true;
  });
}

// Hung handlers are released first because the server thread returns only once its workers have
// finished; one still parked in handle() would block the join.
TestServer::~TestServer() {
  releaseHung();
  // A stop() that comes before the accept loop has started is lost, and the loop would never end.
  while (!server_->is_running() && !returned_) std::this_thread::yield();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TestServer::url() const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_);
}

// Applies to requests that look up their reply from now on; one already parked in handle() keeps
// the copy it took.
void TestServer::reply(const std::string& path, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[path] = std::move(reply);
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::size_t TestServer::count(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t n = 0;
  for (const RecordedRequest& r : requests_) n += r.path == path ? 1 : 0;
  return n;
}

RecordedRequest TestServer::last(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
    if (it->path == path) return *it;
  // Marks the test as failed without leaving it, so the caller carries on with an empty record.
  ADD_FAILURE() << "no request to " << path;
  return {};
}

void TestServer::releaseHung() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing sets this back to false, so Hang and Held requests arriving later no longer wait.
    release_ = true;
  }
  released_.notify_all();
}

bool TestServer::waitUntilAnswered(int maxMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // With three requests received, two answered and one parked, 2 + 1 >= 3 holds and the wait ends.
  return answered_.wait_for(lock, std::chrono::milliseconds(maxMs),
                            [this] { return answersWritten_ + hanging_ >= requests_.size(); });
}

std::size_t TestServer::hanging() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hanging_;
}

void TestServer::handle(const httplib::Request& req, httplib::Response& res) {
  Reply reply;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Recorded before any waiting, so requests() and count() include a request that hangs.
    requests_.push_back({req.method, req.path, req.get_header_value("Content-Type"), req.body});
    auto it = replies_.find(req.path);
    if (it != replies_.end()) reply = it->second;
    if (reply.kind == Reply::Kind::Hang || reply.kind == Reply::Kind::Held) {
      ++hanging_;
      answered_.notify_all();
      // The wait gives up mutex_ while parked, so other requests can still be recorded and
      // answered.
      released_.wait(lock, [this] { return release_; });
      // From here the request counts as unanswered again until the logger runs, so
      // waitUntilAnswered() also covers a released answer.
      --hanging_;
      if (reply.kind == Reply::Kind::Hang) {
        res.status = 503;
        return;
      }
    }
  }
  switch (reply.kind) {
    case Reply::Kind::Body:
    case Reply::Kind::Hang:
    case Reply::Kind::Held:
      res.status = reply.status;
      res.set_content(reply.body, "application/json");
      break;
    case Reply::Kind::CutOff:
      res.set_content_provider(1000, "application/json",
                               [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 sink.write("{\"Token\":\"ab", 12);
                                 return false;  // drops the connection
                               });
      break;
    case Reply::Kind::Huge:
      res.set_content_provider(kHugeBytes, "application/json", writeFiller);
      break;
    case Reply::Kind::HugeChunked:
      res.set_chunked_content_provider("application/json", [](std::size_t offset, httplib::DataSink& sink) {
        // offset is the number of body bytes sent so far; done() ends the chunked body properly,
        // where returning false would cut it off.
        if (offset >= kHugeBytes) {
          sink.done();
          return true;
        }
        return writeFiller(offset, kChunk, sink);
      });
      break;
    case Reply::Kind::Trickle:
      res.set_chunked_content_provider(
          "application/octet-stream",  // not compressed: each byte goes out
          [](std::size_t offset, httplib::DataSink& sink) {
            // One byte goes out per call, so 400 calls at 20 ms each make the 8 seconds.
            if (offset >= 400) {
              sink.done();
              return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the server's own pace
            return sink.write(" ", 1);
          });
      break;
  }
}

RefusingPort::RefusingPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname() below reads back which one.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("refusing port: cannot bind");
  port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace apitest
