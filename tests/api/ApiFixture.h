#pragma once
// The request tests' fixture: the desktop's platform services on a temporary data folder, on virtual time
// and with short HTTP time-outs, a scripted service on loopback as DataManager::HOST, and a fresh core.

#include "TestServer.h"
#include "api/BaseAPI.h"
#include "platform/desktop/DesktopServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace apitest {

// What one request emitted.
struct Outcome {
  int completes = 0;
  int errors = 0;
  std::string errorMessage;
  int code = 0;

  bool completed() const { return completes == 1 && errors == 0; }
  bool failed() const { return errors == 1 && completes == 0; }
};

// Counts the events of a request until it is destroyed or the recorder goes.
class Recorder {
 public:
  explicit Recorder(BaseAPI& api);
  ~Recorder();
  const Outcome& outcome() const { return outcome_; }
  bool done() const { return outcome_.completes + outcome_.errors > 0; }

 private:
  BaseAPI* api_;
  std::weak_ptr<void> alive_;
  core::ListenerId complete_ = 0;
  core::ListenerId error_ = 0;
  Outcome outcome_;
};

class ApiFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the services anew on the same data folder (as a restart would); the core is reset first.
  // stores: replaces the store of the set (e.g. one that refuses writes), or nullptr for the set's own.
  void restart(platform::KeyValueStores* stores = nullptr);

  // Pumps the services (advancing virtual time by advanceMs while no transfer runs) until done() or the
  // round limit; returns done().
  bool pumpUntil(const std::function<bool()>& done, double advanceMs = 0, int maxRounds = 3000);
  // Waits until every answer the test server wrote has been delivered (transfers it holds on purpose
  // aside), then pumps a few more rounds: afterwards, what did not arrive will not.
  void settle(int rounds = 5);

  // Loads the request and pumps until it emitted, then a little more.
  Outcome run(BaseAPI& api);
  // Sets the reply for path and runs the request.
  Outcome answer(BaseAPI& api, const std::string& path, Reply reply);

  // The body of the last request to path, parsed.
  nlohmann::json lastBody(const std::string& path);

  platform::desktop::DesktopServices& desktop() { return *services_; }
  std::unique_ptr<platform::KeyValueStore> openStore(const std::string& name);

  std::filesystem::path dataDir_;
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<platform::desktop::DesktopServices> services_;
  std::string savedHost_;
};

}  // namespace apitest
