#pragma once
// Helpers of the platform tests: a scratch folder, captured debug output, a loopback HTTP server and a
// bounded pump loop.

#include "core/Log.h"
#include "platform/Http.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace platform::test {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("sh-platform-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class LogCapture {
 public:
  LogCapture() {
    core::setDebugSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  ~LogCapture() { core::setDebugSink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(const std::string& part) const {
    for (const auto& l : lines_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  std::vector<std::string> lines_;
};

// A cpp-httplib server on a free loopback port, listening in its own thread. Register the handlers on
// server() before start().
class LoopbackServer {
 public:
  ~LoopbackServer() { stop(); }
  httplib::Server& server() { return server_; }

  void start() {
    server_.set_tcp_nodelay(true);  // else each answer waits out a delayed ACK
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return;
    // The socket listens from here on; the accept loop may start a little later.
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      returned_ = true;
    });
  }
  void stop() {
    if (!thread_.joinable()) return;
    while (!server_.is_running() && !returned_) std::this_thread::yield();
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::atomic<bool> returned_{false};
  int port_ = -1;
};

// A handler that blocks until released (a service that never answers).
class Gate {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(m_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  int waiting() {
    std::lock_guard<std::mutex> lock(m_);
    return waiting_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  int waiting_ = 0;
};

// Pumps until done() holds; the bound turns a hang into a failure.
template <class Done>
bool pumpUntil(HttpClient& client, Done done, int maxIterations = 3000) {
  for (int i = 0; i < maxIterations && !done(); ++i) {
    client.waitForActivity(50);
    client.pump();
  }
  return done();
}

}  // namespace platform::test
