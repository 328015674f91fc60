// The real soravahoro-service program: start-up line, requests, logging, signals, persistence.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "RawClient.h"
#include "ServiceFixture.h"

extern char** environ;

namespace service::test {
namespace {

using nlohmann::json;

// One child process of the service binary with its stdout on a pipe and stderr in a file.
class ServiceProcess {
 public:
  ServiceProcess(const std::vector<std::string>& args, const std::string& stderrPath) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> full{SERVICE_BINARY};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, SERVICE_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      throw std::runtime_error("posix_spawn failed");
    }
    out_ = out[0];
  }

  ~ServiceProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Blocks until a whole line arrives on stdout; "" at end of file.
  std::string readLine() {
    std::string line;
    char c = 0;
    while (read(out_, &c, 1) == 1) {
      if (c == '\n') return line;
      line.push_back(c);
    }
    return line;
  }

  std::string readAll() {
    std::string all;
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(out_, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
    return all;
  }

  pid_t pid() const { return pid_; }

  // Exit status after a signal (or none): the code it exited with, or -signal if it died by one.
  int stop(int sig) {
    if (sig != 0) kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

int portFromLine(const std::string& line) {
  const std::string prefix = "listening on http://127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) return 0;
  return std::stoi(line.substr(prefix.size()));
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

json postJson(int port, const std::string& path, const json& body) {
  httplib::Client client("127.0.0.1", port);
  const auto res = client.Post(path.c_str(), body.dump(), "application/json");
  if (!res) return nullptr;
  json out = json::parse(res->body, nullptr, false);
  out["_status"] = res->status;
  return out;
}

TEST(ServiceBinary, ServesLogsAndStopsCleanlyOnSignals) {
  TempDir dir;
  for (int sig : {SIGTERM, SIGINT}) {
    ServiceProcess p({"--port", "0", "--db", dir.file("s.db")}, dir.file("err.log"));
    const std::string line = p.readLine();
    const int port = portFromLine(line);
    ASSERT_GT(port, 0) << line;

    const json verify = postJson(port, "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "u"}});
    ASSERT_EQ(verify["_status"], 200);
    const std::string token = verify["Token"];
    EXPECT_EQ(postJson(port, "/api/CheckStella", {{"token", token}, {"DOB1", "x"}, {"DOB2", "y"}})["_status"],
              400);

    EXPECT_EQ(p.stop(sig), 0) << "signal " << sig;
    const std::string log = slurp(dir.file("err.log"));
    EXPECT_NE(log.find("POST /api/VerifyAccount 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("POST /api/CheckStella 400 "), std::string::npos) << log;
    EXPECT_NE(log.find(" ms\n"), std::string::npos);
    EXPECT_EQ(log.find(token), std::string::npos) << "the log must never hold a token";
  }
}

// On the test's back end: a SQLite file or a postgresql:// address.
TEST(ServiceBinary, KeepsMembersAcrossRestarts) {
  TempDir dir;
  const TestStore store(dir);
  if (store.address().empty()) GTEST_SKIP() << "no PostgreSQL for the tests";
  std::string member, secret;
  {
    ServiceProcess p({"--port", "0", "--db", store.address(), "--quiet"}, dir.file("err.log"));
    const int port = portFromLine(p.readLine());
    ASSERT_GT(port, 0);
    const json verified = postJson(port, "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "u"}});
    const std::string token = verified["Token"];
    secret = verified["Secret"];
    const json reg = postJson(
        port, "/api/RegisterStep1",
        {{"token", token}, {"name", "n"}, {"DOB", "1990-01-01T00:00:00"}, {"udid", "u"}, {"brand", "b"}});
    member = reg["memberid"];
    ASSERT_EQ(p.stop(SIGTERM), 0);
  }
  ServiceProcess p({"--port", "0", "--db", store.address(), "--quiet"}, dir.file("err.log"));
  const int port = portFromLine(p.readLine());
  ASSERT_GT(port, 0);
  const std::string token = postJson(port, "/api/VerifyAccount",
                                     {{"MemberId", member}, {"UDID", "u"}, {"Secret", secret}})["Token"];
  const json step2 = postJson(port, "/api/RegisterStep2", {{"token", token}, {"POB", "กรุงเทพมหานคร"}});
  EXPECT_EQ(step2["_status"], 200);
  EXPECT_EQ(step2["zodiac"], "ราศีมังกร");
  EXPECT_EQ(p.stop(SIGTERM), 0);
}

// kill -9 in the middle of a stream of registrations: every one that was answered is in the store
// when it opens again (an answer is sent only after the commit).
TEST(ServiceBinary, NoAnsweredRegistrationIsLostToKill9) {
  TempDir dir;
  const TestStore store(dir);
  if (store.address().empty()) GTEST_SKIP() << "no PostgreSQL for the tests";
  ServiceProcess p({"--port", "0", "--db", store.address(), "--quiet", "--threads", "2", "--token-rate", "0"},
                   dir.file("err.log"));
  const int port = portFromLine(p.readLine());
  ASSERT_GT(port, 0);
  std::mutex mutex;
  std::condition_variable more;
  std::vector<std::pair<std::int64_t, std::string>> answered;  // member id, name
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", port);
      for (int i = 0;; ++i) {
        const std::string udid = "kill-" + std::to_string(t) + "-" + std::to_string(i);
        const auto v = client.Post("/api/VerifyAccount", json{{"MemberId", "0"}, {"UDID", udid}}.dump(),
                                   "application/json");
        if (!v || v->status != 200) return;  // the service is gone
        const json step1 = {{"token", json::parse(v->body)["Token"]},
                            {"name", udid},
                            {"DOB", "1990-01-01T00:00:00"},
                            {"udid", udid},
                            {"brand", "b"}};
        const auto r = client.Post("/api/RegisterStep1", step1.dump(), "application/json");
        if (!r || r->status != 200) return;
        std::lock_guard<std::mutex> lock(mutex);
        answered.emplace_back(std::stoll(json::parse(r->body)["memberid"].get<std::string>()), udid);
        more.notify_all();
      }
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    more.wait(lock, [&] { return answered.size() >= 40; });
  }
  EXPECT_EQ(p.stop(SIGKILL), -SIGKILL);
  for (auto& c : clients) c.join();
  const auto reopened = openStore(store.address());
  for (const auto& [id, name] : answered) {
    const auto m = reopened->member(id);
    ASSERT_TRUE(m) << "member " << id << " was answered and is lost";
    EXPECT_EQ(m->name, name);
  }
}

// At the descriptor limit accept does not give up or spin: the connection idle the longest is
// closed to make room, and new clients are served.
TEST(ServiceBinary, AtTheDescriptorLimitIdleConnectionsMakeRoom) {
  TempDir dir;
  ServiceProcess p({"--port", "0", "--db", dir.file("s.db"), "--quiet", "--threads", "1"},
                   dir.file("err.log"));
  const int port = portFromLine(p.readLine());
  ASSERT_GT(port, 0);
  // The store's files are all open once it has written.
  ASSERT_EQ(postJson(port, "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "u"}})["_status"], 200);
  const auto open =
      std::distance(std::filesystem::directory_iterator("/proc/" + std::to_string(p.pid()) + "/fd"),
                    std::filesystem::directory_iterator());
  const rlimit low{static_cast<rlim_t>(open + 4), static_cast<rlim_t>(open + 4)};
  ASSERT_EQ(prlimit(p.pid(), RLIMIT_NOFILE, &low, nullptr), 0);

  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 24; ++i) idle.push_back(std::make_unique<RawClient>(port));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(postJson(port, "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "u"}})["_status"], 200) << i;
  }
  // The first idle ones made room for the rest.
  EXPECT_TRUE(idle.front()->closedByServer());
  idle.clear();
  EXPECT_EQ(p.stop(SIGTERM), 0);
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 01000;  // none such
  return st.st_mode & 0777;
}

// The store says who registered from which device: its folder and files are the owner's alone,
// also the ones SQLite adds beside it, and also when an older run left them readable.
TEST(ServiceBinary, TheStoreIsTheOwnersAlone) {
  TempDir dir;
  const std::string db = dir.file("data/store/s.db");
  const auto writeOnce = [&](const std::vector<std::string>& args) {
    ServiceProcess p(args, dir.file("err.log"));
    const int port = portFromLine(p.readLine());
    ASSERT_GT(port, 0);
    ASSERT_EQ(postJson(port, "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "u"}})["_status"], 200);
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(db + suffix), 0600u) << suffix;
    EXPECT_EQ(p.stop(SIGTERM), 0);
  };
  writeOnce({"--port", "0", "--db", db, "--quiet"});
  EXPECT_EQ(modeOf(dir.file("data")), 0700u);
  EXPECT_EQ(modeOf(dir.file("data/store")), 0700u);
  ::chmod(db.c_str(), 0644);
  writeOnce({"--port", "0", "--db", db, "--quiet"});

  // The default place, $XDG_DATA_HOME/soravahoro-service, left open by an older run.
  std::filesystem::create_directories(dir.file("xdg/soravahoro-service"));
  ::chmod(dir.file("xdg/soravahoro-service").c_str(), 0755);
  ::setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
  {
    ServiceProcess p({"--port", "0", "--quiet"}, dir.file("err.log"));
    EXPECT_GT(portFromLine(p.readLine()), 0);
    EXPECT_EQ(p.stop(SIGTERM), 0);
  }
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(modeOf(dir.file("xdg/soravahoro-service")), 0700u);
  EXPECT_EQ(modeOf(dir.file("xdg/soravahoro-service/service.db")), 0600u);
}

TEST(ServiceBinary, HelpAndBadFlags) {
  TempDir dir;
  {
    ServiceProcess p({"--help"}, dir.file("err.log"));
    EXPECT_NE(p.readAll().find("--zodiac-boundary"), std::string::npos);
    EXPECT_EQ(p.stop(0), 0);
  }
  {
    ServiceProcess p({"--port", "nope"}, dir.file("err.log"));
    EXPECT_EQ(p.readAll(), "");
    EXPECT_EQ(p.stop(0), 2);
    EXPECT_NE(slurp(dir.file("err.log")).find("--port"), std::string::npos);
  }
  {
    // A store that cannot be created is a clear start-up failure, not a crash.
    std::ofstream(dir.file("plain-file")) << "x";
    ServiceProcess p({"--port", "0", "--db", dir.file("plain-file") + "/s.db"}, dir.file("err.log"));
    EXPECT_EQ(p.readAll(), "");
    EXPECT_EQ(p.stop(0), 1);
    EXPECT_NE(slurp(dir.file("err.log")).find("soravahoro-service: "), std::string::npos);
  }
}

}  // namespace
}  // namespace service::test
