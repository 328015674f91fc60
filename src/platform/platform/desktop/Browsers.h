#pragma once
// Browsers of the desktop: the system's (through xdg-open) and a recording one for headless runs and
// tests. Both hand on only web addresses (http, https), since links come from the service, and files
// the app wrote itself (a shared picture).

#include "platform/Browser.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::desktop {

using platform::isWebUrl;

// Opens links with xdg-open, found on PATH, the address passed as its one argument (no shell). The
// launcher's exit tells whether a browser took the link: launch() reports it from pump() once the
// launcher has ended (it may run as long as a browser it started in the foreground).
class SystemBrowser final : public Browser {
 public:
  SystemBrowser() = default;
  ~SystemBrowser() override;
  SystemBrowser(const SystemBrowser&) = delete;
  SystemBrowser& operator=(const SystemBrowser&) = delete;

  bool openUrl(const std::string& url) override;
  void launch(const std::string& url, Opened done) override;
  // xdg-open with the path as its one argument: an absolute path of an existing regular file only.
  void launchFile(const std::string& path, Opened done) override;
  void pump() override;
  // Waits until every launcher started has ended (tests); their outcomes follow at the next pump().
  void waitForLaunchers();

 private:
  struct Launcher {
    pid_t pid = 0;
    Opened done;
    bool ended = false;
    int status = 0;
  };
  // The launcher's pid, or 0 with why set.
  pid_t spawn(const std::string& url, std::string& why);
  pid_t spawnLauncher(const std::string& argument, std::string& why);

  std::vector<Launcher> launchers_;
  std::vector<std::pair<Opened, std::string>> refused_;  // failed before a launcher ran
};

class RecordingBrowser final : public Browser {
 public:
  bool openUrl(const std::string& url) override;
  // Every address handed on, in order.
  const std::vector<std::string>& urls() const { return urls_; }
  // Every file handed on, in order (an existing regular file only, as the system's).
  void launchFile(const std::string& path, Opened done) override;
  const std::vector<std::string>& files() const { return files_; }
  void clear() {
    urls_.clear();
    files_.clear();
  }
  // false: behaves like a device without a browser (openUrl fails).
  void setAvailable(bool available) { available_ = available; }

 private:
  std::vector<std::string> urls_;
  std::vector<std::string> files_;
  bool available_ = true;
};

}  // namespace platform::desktop
