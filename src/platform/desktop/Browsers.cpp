#include "platform/desktop/Browsers.h"

#include "core/Log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

extern char** environ;

namespace platform::desktop {

namespace {
constexpr const char* kLauncher = "xdg-open";
}  // namespace

// Does not block and runs no callback. Ended entries are skipped because their pid was already
// collected and the system may have given the number to another child.
SystemBrowser::~SystemBrowser() {
  // Launchers still running go on by themselves; only their outcomes are no longer wanted.
  for (const Launcher& l : launchers_) {
    int status = 0;
    if (!l.ended) ::waitpid(l.pid, &status, WNOHANG);
  }
}

// An absolute path of an existing regular file, without control characters: nothing an opener could take
// for an option or an address.
static bool isOwnFile(const std::string& path, std::string& why) {
  if (path.empty() || path[0] != '/') {
    why = "not an absolute path";
    return false;
  }
  // Read as unsigned char: where plain char is signed, the bytes of a UTF-8 letter would be
  // negative and count as below 0x20.
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) {
      why = "a control character in the path";
      return false;
    }
  // With an error code the check does not throw; a path that cannot be examined simply counts as
  // no such file.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    why = "no such file";
    return false;
  }
  return true;
}

// Returns 0 for failure, which cannot be a child's pid, and then always fills why; the callers
// rely on both.
pid_t SystemBrowser::spawn(const std::string& url, std::string& why) {
  if (!isWebUrl(url)) {
    core::debugLog("browser: refused to open \"" + url + "\": not a web address");
    why = "not a web address";
    return 0;
  }
  return spawnLauncher(url, why);
}

void SystemBrowser::launchFile(const std::string& path, Opened done) {
  std::string why;
  if (!isOwnFile(path, why)) {
    core::debugLog("browser: refused to open \"" + path + "\": " + why);
    refused_.emplace_back(std::move(done), why);
    return;
  }
  const pid_t pid = spawnLauncher(path, why);
  if (pid == 0) {
    refused_.emplace_back(std::move(done), why);
    return;
  }
  launchers_.push_back({pid, std::move(done)});
}

pid_t SystemBrowser::spawnLauncher(const std::string& argument, std::string& why) {
  const std::string& url = argument;
  // posix_spawnp takes non-const char pointers, hence the local copies. The argument travels as
  // one argv entry with no shell in between, so spaces or quotes in it do not split it.
  std::string program = kLauncher;
  std::string address = argument;
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  // The error number is the return value, not errno. Success means only that a process was
  // started; whether it opened anything shows in the exit status pump() reads.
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
  // No callback, but the child is still listed so that pump() collects it and logs a failure.
  launchers_.push_back({pid, nullptr});
  return true;
}

void SystemBrowser::launch(const std::string& url, Opened done) {
  std::string why;
  const pid_t pid = spawn(url, why);
  if (pid == 0) {
    // A refusal is queued instead of reported here, so the caller's callback does not run before
    // launch() has returned.
    refused_.emplace_back(std::move(done), why);
    return;
  }
  launchers_.push_back({pid, std::move(done)});
}

// Blocks until each listed child has ended, but reports nothing: the statuses stay in launchers_
// and the next pump() delivers them.
void SystemBrowser::waitForLaunchers() {
  for (Launcher& l : launchers_) {
    if (l.ended) continue;
    pid_t got = 0;
    do {
      got = ::waitpid(l.pid, &l.status, 0);
    } while (got < 0 && errno == EINTR);
    l.ended = true;
    // -1 marks a child whose status could not be obtained; pump() tests for it before using the
    // WIF macros.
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
    // Exit code 0 counts as opened; code 3 gives "ended with 3", while a signal or the -1 marker
    // gives "did not end normally".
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

// Unlike the process-starting class, this calls done before returning, so callers must cope with
// both orders.
void RecordingBrowser::launchFile(const std::string& path, Opened done) {
  std::string why;
  bool opened = isOwnFile(path, why);
  if (opened && !available_) {
    why = "no program to open files";
    opened = false;
  }
  core::debugLog(opened ? "browser: open file " + path : "browser: refused to open \"" + path + "\": " + why);
  if (opened) files_.push_back(path);
  if (done) done(opened, why);
}

}  // namespace platform::desktop
