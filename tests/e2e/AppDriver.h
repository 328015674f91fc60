#pragma once
// What the end-to-end tests share: the app's binary run headless and driven through its script mode,
// reading the screen through the script's dump, and a per-test work folder with the reference service.

#include "Subprocess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace e2e {

// Every text below a dumped node.
void collectTexts(const nlohmann::json& node, std::set<std::string>& texts);
// The first node of a class below a dumped node (itself included), or nullptr.
const nlohmann::json* findClass(const nlohmann::json& node, const std::string& cls);

// The app, headless, with its data in dir/app, its log in dir/app.log and its shots in dir.
class App {
 public:
  // extraArgs go on the app's command line (such as "--screen", "900x700").
  App(const std::string& host, const std::filesystem::path& dir,
      const std::vector<std::string>& extraArgs = {});

  // Runs one command; its reply.
  std::string run(const std::string& command);
  // Runs one command that must succeed.
  void ok(const std::string& command);
  // The shown screen and the visible display tree ({} after a failed dump).
  nlohmann::json dump();
  std::set<std::string> texts();
  // Scrolls a long page down, collecting the texts that come into view, until `last` shows.
  std::set<std::string> scrollThrough(const std::string& last);
  // Asks the app to quit; its exit status.
  int quit();
  int wait() { return process_.wait(); }
  std::string log() const;

 private:
  Subprocess process_;
  std::filesystem::path log_;
};

// A fresh work folder per test (kept when the test failed, for its logs) and the reference service.
class E2EFixture : public ::testing::Test {
 protected:
  explicit E2EFixture(const std::string& prefix = "soravahoro-e2e-");
  ~E2EFixture() override;

  // The reference service on a free loopback port, on dir_/service.db; its base address.
  std::string startService();

  std::filesystem::path dir_;
  std::unique_ptr<Subprocess> service_;
};

}  // namespace e2e
