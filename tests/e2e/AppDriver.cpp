/*
 * Runs the app as a child process and talks to it in lines: for each command sent, one reply line
 * is read, and the checks, dumps and text searches are built on that exchange. The fixture gives
 * each test its own folder, and startService() returns the address that the service reports.
 */
#include "AppDriver.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace e2e {

namespace fs = std::filesystem;

void collectTexts(const nlohmann::json& node, std::set<std::string>& texts) {
  if (node.contains("text")) texts.insert(node["text"].get<std::string>());
  if (node.contains("children"))
    for (const auto& child : node["children"]) collectTexts(child, texts);
}

// Searches depth first, a node before its children. The result points into the tree passed in, so
// that tree must outlive it.
const nlohmann::json* findClass(const nlohmann::json& node, const std::string& cls) {
  if (node.value("class", "") == cls) return &node;
  if (node.contains("children"))
    for (const auto& child : node["children"])
      if (const nlohmann::json* hit = findClass(child, cls)) return hit;
  return nullptr;
}

namespace {
std::vector<std::string> appArgs(const std::string& host, const fs::path& dir,
                                 const std::vector<std::string>& extraArgs) {
  std::vector<std::string> args{"--headless", "--host",      host,       "--data-dir", (dir / "app").string(),
                                "--assets",   SH_ASSETS_DIR, "--script", "-",          "--shots",
                                dir.string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  return args;
}
}  // namespace

App::App(const std::string& host, const fs::path& dir, const std::vector<std::string>& extraArgs)
    : process_(SH_APP_PATH, appArgs(host, dir, extraArgs), (dir / "app.log").string()),
      log_(dir / "app.log") {}

std::string App::run(const std::string& command) {
  process_.send(command);
  std::string reply;
  // This substitute reply does not start with "ok", so ok() and dump() report it as a failure.
  if (!process_.readLine(reply)) reply = "(the app ended)";
  return reply;
}

void App::ok(const std::string& command) {
  const std::string reply = run(command);
  EXPECT_EQ(reply.rfind("ok", 0), 0u) << command << " -> " << reply << "\n" << log();
}

nlohmann::json App::dump() {
  const std::string reply = run("dump");
  if (reply.rfind("ok ", 0) != 0) {
    ADD_FAILURE() << "dump -> " << reply;
    return nlohmann::json::object();
  }
  return nlohmann::json::parse(reply.substr(3));
}

std::set<std::string> App::texts() {
  std::set<std::string> all;
  nlohmann::json d = dump();
  if (d.contains("tree")) collectTexts(d["tree"], all);
  return all;
}

std::set<std::string> App::scrollThrough(const std::string& last) {
  std::set<std::string> all = texts();
  // A dump holds just what is visible, so texts are gathered across drags. After 25 drags the loop
  // gives up and returns what it has, so the caller must still check for last.
  for (int i = 0; i < 25 && !all.count(last); ++i) {
    ok("drag 360 1100 360 500 0.3");
    ok("wait 0.8");
    std::set<std::string> now = texts();
    all.insert(now.begin(), now.end());
  }
  return all;
}

int App::quit() {
  process_.send("quit");
  std::string reply;
  process_.readLine(reply);
  return process_.wait();
}

std::string App::log() const {
  std::ifstream f(log_);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

E2EFixture::E2EFixture(const std::string& prefix) {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '-');  // parameterised tests
  dir_ = fs::temp_directory_path() / (prefix + std::to_string(::getpid()) + "-" + name);
  // A failed test leaves its folder behind, and a later run may get the same process id and so the
  // same name.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

E2EFixture::~E2EFixture() {
  // The service goes first, since its database and log are in the folder about to be removed.
  service_.reset();
  std::error_code ignored;
  if (!HasFailure()) fs::remove_all(dir_, ignored);
}

std::string E2EFixture::startService() {
  // Port 0 lets the system pick a free port, so the real address is known only from the line the
  // service prints.
  service_ = std::make_unique<Subprocess>(
      SH_SERVICE_PATH,
      std::vector<std::string>{"--port", "0", "--db", (dir_ / "service.db").string(), "--quiet"},
      (dir_ / "service.log").string());
  std::string line;
  EXPECT_TRUE(service_->readLine(line));
  const std::string prefix = "listening on ";
  EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
  return line.substr(prefix.size());
}

}  // namespace e2e
