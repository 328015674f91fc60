#include "platform/desktop/Browsers.h"

#include "core/Log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace platform::desktop {

namespace {
constexpr const char* kLauncher = "xdg-open";
}  // namespace

SystemBrowser::~SystemBrowser() {
  // Launchers still running go on by themselves; only their outcomes are no longer wanted.
  for (const Launcher& l : launchers_) {
    int status = 0;
    if (!l.ended) ::waitpid(l.pid, &status, WNOHANG);
  }
}

pid_t SystemBrowser::spawn(const std::string& url, std::string& why) {
  if (!isWebUrl(url)) {
    core::debugLog("browser: refused to open \"" + url + "\": not a web address");
    why = "not a web address";
    return 0;
  }
  std::string program = kLauncher;
  std::string address = url;
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, kLauncher, nullptr, nullptr, argv, environ);
  if (error != 0) {
    why = std::string("no browser could be started (") + kLauncher + ": " + std::strerror(error) + ")";
    core::debugLog("browser: cannot open " + url + ": " + why);
    return 0;
  }
  core::debugLog("browser: open " + url);
  return pid;
}

bool SystemBrowser::openUrl(const std::string& url) {
  std::string why;
  const pid_t pid = spawn(url, why);
  if (pid == 0) return false;
  launchers_.push_back({pid, nullptr});
  return true;
}

void SystemBrowser::launch(const std::string& url, Opened done) {
  std::string why;
  const pid_t pid = spawn(url, why);
  if (pid == 0) {
    refused_.emplace_back(std::move(done), why);
    return;
  }
  launchers_.push_back({pid, std::move(done)});
}

void SystemBrowser::waitForLaunchers() {
  for (Launcher& l : launchers_) {
    if (l.ended) continue;
    pid_t got = 0;
    do {
      got = ::waitpid(l.pid, &l.status, 0);
    } while (got < 0 && errno == EINTR);
    l.ended = true;
    if (got != l.pid) l.status = -1;
  }
}

void SystemBrowser::pump() {
  std::vector<std::pair<Opened, std::string>> outcomes;
  for (auto& [done, why] : refused_) outcomes.emplace_back(std::move(done), std::move(why));
  refused_.clear();
  for (Launcher& l : launchers_) {
    if (!l.ended) {
      const pid_t got = ::waitpid(l.pid, &l.status, WNOHANG);
      if (got == 0) continue;
      l.ended = true;
      if (got != l.pid) l.status = -1;
    }
    const bool opened = l.status >= 0 && WIFEXITED(l.status) && WEXITSTATUS(l.status) == 0;
    std::string why;
    if (!opened) {
      why = "the browser could not be opened (" + std::string(kLauncher) +
            (l.status >= 0 && WIFEXITED(l.status) ? " ended with " + std::to_string(WEXITSTATUS(l.status))
                                                  : std::string(" did not end normally")) +
            ")";
      core::debugLog("browser: " + why);
    }
    outcomes.emplace_back(std::move(l.done), opened ? std::string() : why);
    l.done = nullptr;
  }
  launchers_.erase(
      std::remove_if(launchers_.begin(), launchers_.end(), [](const Launcher& l) { return l.ended; }),
      launchers_.end());
  // Told last: a listener may open the next link.
  for (auto& [done, why] : outcomes)
    if (done) done(why.empty(), why);
}

bool RecordingBrowser::openUrl(const std::string& url) {
  if (!isWebUrl(url)) {
    core::debugLog("browser: refused to open \"" + url + "\": not a web address");
    return false;
  }
  if (!available_) {
    core::debugLog("browser: no browser to open " + url);
    return false;
  }
  core::debugLog("browser: open " + url);
  urls_.push_back(url);
  return true;
}

}  // namespace platform::desktop
