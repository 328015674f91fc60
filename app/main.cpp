// The desktop stand-in for the phone: a window is the phone's screen.
//
//   soravahoro [--host URL] [--data-dir DIR] [--assets DIR] [--screen WxH] [--headless] [--hidden]
//              [--script FILE|-] [--shots DIR]

#include "AppScript.h"
#include "SoravaHoro.h"
#include "SoravaHoroMain.h"
#include "core/Log.h"
#include "engine/Script.h"
#include "manager/DataManager.h"
#include "platform/desktop/DesktopServices.h"
#include "settings/BuildSettings.h"
#include "toolkit/ScreenNavigator.h"
#include "util/FormatTime.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifndef SH_DEFAULT_ASSETS_DIR
// Used unless the build defines its own folder; being relative, it is looked up from the working
// folder.
#define SH_DEFAULT_ASSETS_DIR "assets"
#endif

namespace {

constexpr const char* kUsage =
    "usage: soravahoro [options]\n"
    "  --host URL        reading service base address (default " SH_DEFAULT_HOST
    ")\n"
    "  --data-dir DIR    where the app keeps its stores (default $XDG_DATA_HOME/soravahoro)\n"
    "  --assets DIR      the installation folder of pictures and fonts\n"
    "  --screen WxH      the phone screen the window stands for, in pixels\n"
    "  --headless        no window: an offscreen display (needs none)\n"
    "  --hidden          a window that is never shown\n"
    "  --script FILE     play commands from FILE (- for standard input); implies virtual time\n"
    "  --shots DIR       where the script's shots go (default the working folder)\n";

// Copies the value that follows option i and removes both, so the next option moves to i: from
// "--host", "x", "--shots", "d" at 0 it leaves "--shots", "d". With nothing after the option it
// returns false and leaves args alone.
bool takeValue(std::vector<std::string>& args, std::size_t& i, std::string& out) {
  if (i + 1 >= args.size()) return false;
  out = args[i + 1];
  args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Two heaps for all threads instead of one per thread: the picture decoders and the GL driver's threads
  // allocate little, and each heap of their own kept its freed pages (0.7 MB at the tour's peak).
  mallopt(M_ARENA_MAX, 2);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  engine::EngineOptions engineOptions;
  std::string error;
  // The engine's options are parsed first; the loop below knows just the five that take a value
  // here, plus help, and rejects the rest.
  if (!engine::EngineOptions::parseArgs(args, engineOptions, &error)) {
    std::fprintf(stderr, "soravahoro: %s\n%s", error.c_str(), kUsage);
    return 2;
  }

  std::string host, dataDir, assets = SH_DEFAULT_ASSETS_DIR, script, shots = ".";
  // i is not advanced, because takeValue() removes what has been read.
  for (std::size_t i = 0; i < args.size();) {
    const std::string& a = args[i];
    std::string* target = a == "--host"       ? &host
                          : a == "--data-dir" ? &dataDir
                          : a == "--assets"   ? &assets
                          : a == "--script"   ? &script
                          : a == "--shots"    ? &shots
                                              : nullptr;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!target) {
      std::fprintf(stderr, "soravahoro: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
    // `a` refers into args, so after a successful call it no longer names this option. The message
    // may use it because a failed call removes nothing.
    if (!takeValue(args, i, *target)) {
      std::fprintf(stderr, "soravahoro: %s needs a value\n", a.c_str());
      return 2;
    }
  }
  // Trailing slashes are dropped, however many there are. Without --host, DataManager::HOST keeps
  // the value it has.
  if (!host.empty()) {
    while (!host.empty() && host.back() == '/') host.pop_back();
    DataManager::HOST = host;
  }

  const bool scripted = !script.empty();
  platform::desktop::DesktopOptions serviceOptions;
  serviceOptions.dataDir = dataDir;
  serviceOptions.virtualTime = scripted;
  // A script makes the services headless even without --headless; the engine's own option is left
  // as given.
  serviceOptions.headless = scripted || engineOptions.headless;
  serviceOptions.analyticsSupported = buildsettings::kAnalyticsSupported;
  serviceOptions.storeLink = buildsettings::kStoreLink;
  platform::desktop::DesktopServices services(serviceOptions);
  // Must come before the app is built: classes such as CMemberData and Deviceimei look up
  // platform::services() in their constructors. Declared outside the try block, the services also
  // outlive the app.
  services.install();
  // Engine and services share one clock in a scripted run, so both see the same virtual time.
  if (scripted) engineOptions.virtualClock = services.manualClock();

  try {
    SoravaHoro app({engineOptions, assets});
    app.startEngine();
    if (!scripted) return app.run();

    engine::ScriptPlayer player(app.engine(), shots);
    addAppScript(app, player);
    // The player's result becomes the exit code, as that of run() does without a script.
    return player.play(script, std::cout);
  } catch (const engine::EngineError& e) {
    // A display that cannot start gives exit code 1, apart from the 2 of a wrong command line.
    std::fprintf(stderr, "soravahoro: cannot start the display: %s\n", e.what());
    return 1;
  }
}
