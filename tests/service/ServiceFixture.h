#pragma once
// Starts the reading server in-process on a free loopback port, with a clock the test controls,
// and talks to it over HTTP. The store is SQLite, or PostgreSQL when SORAVAHORO_TEST_BACKEND is
// "postgresql": then each test gets a schema of its own in the database at SORAVAHORO_TEST_PG (or
// the address in the file SORAVAHORO_TEST_PG_FILE), and skips if there is none.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "http/Server.h"
#include "store/Store.h"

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

// The test's back end: "sqlite" or "postgresql".
std::string testBackend();
// The PostgreSQL address given to the tests; empty if none.
std::string testPostgresAddress();

// A store address for one test: a SQLite file in `dir`, or a fresh PostgreSQL schema (dropped
// with the object). address() is empty when PostgreSQL is wanted but not given.
class TestStore {
 public:
  explicit TestStore(const TempDir& dir);
  ~TestStore();
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;
  const std::string& address() const { return address_; }
  bool postgres() const { return !schema_.empty(); }
  // Runs SQL on the test's PostgreSQL schema from a connection of the test's own.
  void sql(const std::string& statement) const;
  // Its rows as text.
  std::vector<std::vector<std::string>> query(const std::string& statement) const;

 private:
  std::string base_;
  std::string schema_;
  std::string address_;
};

class RunningServer {
 public:
  RunningServer(const std::string& storeAddress, const Clock& clock, ServerConfig config = {},
                StoreOptions storeOptions = {});
  ~RunningServer();

  int port() const { return port_; }
  ReadingServer& server() { return *server_; }
  Store& store() { return *store_; }

  Answer post(const std::string& path, const nlohmann::json& body);
  Answer postRaw(const std::string& path, const std::string& body, const char* type = "application/json");
  Answer get(const std::string& path);
  // A fresh token for a device: a new one, or the one that keeps `secret`.
  std::string newToken(const std::string& udid = "device-1", const std::string& secret = "");
  // VerifyAccount for a member with the device's secret ("" for none).
  Answer verify(const std::string& memberId, const std::string& udid, const std::string& secret = "");

 private:
  std::unique_ptr<Store> store_;
  std::unique_ptr<ReadingServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() : clock_(utc(2026, 12, 22, 12, 0)) {}
  void SetUp() override {
    if (store_.address().empty()) GTEST_SKIP() << "no PostgreSQL for the tests (SORAVAHORO_TEST_PG)";
    restart();
  }

  // Four io threads unless the test asks for another number; no limit on tokens per address.
  static ServerConfig testConfig() {
    ServerConfig config;
    config.threads = 4;
    config.tokensPerSecondPerAddress = 0;
    return config;
  }
  void TearDown() override { server_.reset(); }

  void restart(ServerConfig config = testConfig()) {
    server_.reset();
    server_ = std::make_unique<RunningServer>(store_.address(), clock_, config);
  }
  RunningServer& srv() { return *server_; }

  TempDir dir_;
  TestStore store_{dir_};
  ManualClock clock_;
  std::unique_ptr<RunningServer> server_;
};

}  // namespace service::test
