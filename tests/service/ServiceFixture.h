#pragma once
// Starts the reading server in-process on a free loopback port, with a clock the test controls,
// and talks to it over HTTP.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "Clock.h"
#include "Database.h"
#include "Server.h"

namespace service::test {

struct Answer {
  int status = 0;
  nlohmann::json body;  // null if the body was not JSON
  std::string raw;
  std::string contentType;
};

// Unix seconds of a UTC date and time.
std::int64_t utc(int year, int month, int day, int hour = 12, int minute = 0);

// A fresh directory under the system temp dir, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class RunningServer {
 public:
  RunningServer(const std::string& dbPath, const Clock& clock, ServerConfig config = {});
  ~RunningServer();

  int port() const { return port_; }
  ReadingServer& server() { return *server_; }
  Database& database() { return *db_; }

  Answer post(const std::string& path, const nlohmann::json& body);
  Answer postRaw(const std::string& path, const std::string& body, const char* type = "application/json");
  Answer get(const std::string& path);
  // A fresh token for a new device.
  std::string newToken(const std::string& udid = "device-1");

 private:
  std::unique_ptr<Database> db_;
  std::unique_ptr<ReadingServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() : clock_(utc(2026, 12, 22, 12, 0)) {}
  void SetUp() override { restart(); }

  // Four io threads unless the test asks for another number.
  static ServerConfig testConfig() {
    ServerConfig config;
    config.threads = 4;
    return config;
  }
  void TearDown() override { server_.reset(); }

  void restart(ServerConfig config = testConfig()) {
    server_.reset();
    server_ = std::make_unique<RunningServer>(dir_.file("service.db"), clock_, config);
  }
  RunningServer& srv() { return *server_; }

  TempDir dir_;
  ManualClock clock_;
  std::unique_ptr<RunningServer> server_;
};

}  // namespace service::test
