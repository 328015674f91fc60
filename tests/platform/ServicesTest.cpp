/*
 * Exercises the desktop versions of the platform services: web addresses, login and sharing, the
 * system browser, device identity, analytics and the set that installs them all. The rule most
 * tests lean on is that a request only queues its outcome and a later pump delivers it, so they
 * check that listeners are silent first, then pump and look again. Launches go to a small shell
 * script placed alone on the PATH, whose exit code and written file show what the browser did.
 * Because PATH, HOME and XDG_DATA_HOME belong to the whole process, they are put back afterwards.
 */
#include "TestSupport.h"
#include "platform/PictureCodec.h"
#include "platform/desktop/DesktopServices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

using namespace platform::desktop;

TEST(WebUrl, OnlyHttpAndHttpsAddressesPass) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://example.com/a?b=c", true},
      {"HTTPS://example.com", true},
      {"https://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"http://a b", false},
      {"http://a\nb", false},
      {"--help", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(isWebUrl(url), ok) << url;
  RecordingBrowser browser;
  EXPECT_FALSE(browser.openUrl("file:///etc/passwd"));
  EXPECT_TRUE(browser.openUrl("http://example.com/banner"));
  // The refused address is not recorded, so the list holds what would really have been opened.
  EXPECT_EQ(browser.urls(), std::vector<std::string>{"http://example.com/banner"});
}

TEST(Social, LoginOutcomesArriveAtPumpNotInsideTheRequest) {
  RecordingBrowser browser;
  DesktopSocial social(browser, "https://store.example/app");
  EXPECT_TRUE(social.facebookSupported());
  social.initFacebook("000000000000000", "");
  EXPECT_EQ(social.appId(), "000000000000000");
  EXPECT_TRUE(social.isFacebookLoggedIn());

  std::vector<std::string> seen;
  core::Subscription in(social, Social::kLoggedIn, [&](core::Event& e) { seen.push_back(e.type()); });
  core::Subscription cancelled(social, Social::kLoginCancelled,
                               [&](core::Event& e) { seen.push_back(e.type() + ":" + e.get("error")); });

  // The service starts out logged in, so it is logged out here; otherwise the check after the
  // cancelled login could not tell whether cancelling left the state alone.
  social.setLoggedIn(false);
  social.setLoginOutcome(Social::kLoginCancelled, "User cancelled");
  // The request takes the outcome set at this moment and queues it; the listeners hear of it in
  // pump.
  social.requestLogin({"public_profile"});
  EXPECT_TRUE(seen.empty());
  social.pump();
  EXPECT_EQ(seen, std::vector<std::string>{"fb_login_cancelled:User cancelled"});
  EXPECT_FALSE(social.isFacebookLoggedIn());

  // A listener's own request waits for the next pump.
  social.setLoginOutcome(Social::kLoggedIn);
  // This listener answers a cancelled login with another request, which would go round without end
  // if pump also delivered what is queued while it runs.
  core::Subscription again(social, Social::kLoginCancelled, [&](core::Event&) { social.requestLogin({}); });
  social.setLoginOutcome(Social::kLoginCancelled, "again");
  social.requestLogin({"public_profile"});
  social.pump();
  // One more event and not two: the listener's request is still queued.
  EXPECT_EQ(seen.size(), 2u);
  social.setLoginOutcome(Social::kLoggedIn);
  social.pump();  // the request made inside the listener, queued with the outcome of its time
  EXPECT_EQ(seen.size(), 3u);
  // The cancelled event just delivered made the listener ask again, this time under the logged-in
  // outcome. Together with this request the next pump has two to deliver, so the last entry is
  // checked and not the count.
  social.requestLogin({"public_profile"});
  social.pump();
  EXPECT_EQ(seen.back(), "fb_logged_in");
  EXPECT_TRUE(social.isFacebookLoggedIn());
}

// A PATH whose only launcher is the given shell script ("" for none at all), for the system browser.
class LauncherOnPath {
 public:
  // The process id keeps test programs running side by side apart. Within one process the folder
  // name is the same each time, so it is emptied first and two of these objects must not live at
  // once.
  explicit LauncherOnPath(const std::string& script) {
    dir_ = std::filesystem::temp_directory_path() / ("soravahoro-launcher-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    if (!script.empty()) {
      const std::filesystem::path launcher = dir_ / "xdg-open";
      // "@DIR@" stands for the folder (the PATH holds nothing else, so no dirname either).
      std::string text = script;
      // Replaces each "@DIR@" in turn, searching from the start again until none is left.
      for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;)
        text.replace(at, 5, dir_.string());
      // The temporary stream closes at the end of the statement. Linux refuses to run a file that
      // is still open for writing, so it must be closed before a launch.
      std::ofstream(launcher) << "#!/bin/sh\n" << text << "\n";
      ::chmod(launcher.c_str(), 0755);
    }
    // Copied before the setenv below, which may invalidate the pointer.
    if (const char* path = std::getenv("PATH")) saved_ = path;
    ::setenv("PATH", dir_.c_str(), 1);
  }
  ~LauncherOnPath() {
    ::setenv("PATH", saved_.c_str(), 1);
    // With an error code, a folder that cannot be removed does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Scripts leave their "opened" file here, and the tests read it back.
  std::filesystem::path dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::string saved_;
};

// The share dialog is finished only when a browser took the page: a launcher that is missing or fails
// is a failed dialog, not a success.
TEST(Social, ShareThroughTheSystemBrowserFinishesOnlyWhenABrowserTookThePage) {
  struct Case {
    const char* name;
    std::string script;  // "" for no launcher on the PATH
    const char* outcome;
  };
  // With nothing else on the PATH the scripts have to get by with what the shell has built in,
  // such as printf and exit.
  const Case cases[] = {
      {"no launcher", "", Social::kDialogFailed},
      {"launcher fails", "exit 4", Social::kDialogFailed},
      {"launcher opens", "printf '%s' \"$1\" > @DIR@/opened; exit 0", Social::kDialogFinished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the browser, so it is destroyed after it and the PATH stays in place for the
    // browser's whole life.
    LauncherOnPath path(c.script);
    SystemBrowser browser;
    DesktopSocial social(browser, "https://store.example/app");
    std::vector<std::string> seen;
    for (const char* type : {Social::kDialogFinished, Social::kDialogFailed, Social::kDialogCancelled})
      social.addEventListener(type, [&](core::Event& e) { seen.push_back(e.type()); });
    social.openShareDialog(ShareContent{"n", "c", "m", "https://store.example/app", ""});
    // The order of these calls matters: wait until the launcher has ended, let the browser's pump
    // report the result, then let the social pump turn it into an event. Pumping social first
    // would find no outcome yet.
    browser.waitForLaunchers();
    browser.pump();
    social.pump();
    EXPECT_EQ(seen, std::vector<std::string>{c.outcome});
    // Made into a std::string so that the characters are compared and not two pointers.
    if (std::string(c.outcome) == Social::kDialogFinished) {
      std::ifstream opened(path.dir() / "opened");
      std::string url;
      std::getline(opened, url);
      // The launcher receives the share page with the link inside it, not the link itself.
      EXPECT_EQ(url, DesktopSocial::shareUrl("https://store.example/app"));
    }
  }
}

// A shared picture is a whole PNG in the share folder, handed to the system's opener as one argument;
// shared only when the opener took it. A name that could leave the folder writes nothing.
TEST(Social, APictureIsSavedWholeAndHandedToTheSystemAsAFile) {
  core::Bitmap picture;
  picture.width = 4;
  picture.height = 3;
  // 48 bytes of 200, alpha included, so the saved file must also keep partly transparent pixels.
  picture.pixels.assign(4 * 3 * 4, 200);
  struct Case {
    const char* name;
    std::string script;
    std::string fileName;
    const char* outcome;
  };
  // The two refused names come with an opener that would succeed, so their failure has to come
  // from the name check.
  const Case cases[] = {
      {"opener takes it", "printf '%s' \"$1\" > @DIR@/opened", "card.png", Social::kPictureShared},
      {"opener fails", "exit 3", "card.png", Social::kPictureFailed},
      {"no opener", "", "card.png", Social::kPictureFailed},
      {"a name with a folder", "exit 0", "../card.png", Social::kPictureFailed},
      {"a hidden name", "exit 0", ".card.png", Social::kPictureFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherOnPath path(c.script);
    // The share folder lies inside the launcher's folder, so "../card.png" would land at
    // path.dir() / "card.png", which is checked below.
    const std::filesystem::path folder = path.dir() / "shared";
    SystemBrowser browser;
    DesktopSocial social(browser, "https://store.example/app", folder);
    std::vector<std::string> seen;
    std::string savedAt;
    for (const char* type : {Social::kPictureShared, Social::kPictureFailed, Social::kPictureCancelled})
      social.addEventListener(type, [&](core::Event& e) {
        seen.push_back(e.type());
        // Holds the path of the latest event; compared further down for the case that succeeds.
        savedAt = e.get("path");
      });
    social.sharePicture(picture, c.fileName, "text");
    browser.waitForLaunchers();
    browser.pump();
    social.pump();
    EXPECT_EQ(seen, std::vector<std::string>{c.outcome});
    EXPECT_FALSE(std::filesystem::exists(path.dir() / "card.png"));
    // The accepted name starts with 'c' and both refused ones with '.', so the first character
    // tells them apart.
    if (c.fileName[0] != 'c') {
      EXPECT_FALSE(std::filesystem::exists(folder / c.fileName));
      continue;
    }
    // A leftover ".part" file would mean the picture was not finished under its final name.
    EXPECT_FALSE(std::filesystem::exists(folder / "card.png.part"));
    core::Bitmap back;
    std::string error;
    // This also runs for the cases where the opener fails or is missing: the picture stays saved
    // in full, and just the handing over failed.
    ASSERT_TRUE(decodePictureFile((folder / "card.png").string(), back, &error)) << error;
    EXPECT_EQ(back.pixels, picture.pixels);
    if (std::string(c.outcome) == Social::kPictureShared) {
      std::ifstream opened(path.dir() / "opened");
      std::string arg;
      std::getline(opened, arg);
      // The opener gets an absolute path, which does not depend on its working directory, and the
      // event reports the same path.
      EXPECT_EQ(arg, std::filesystem::absolute(folder / "card.png").string());
      EXPECT_EQ(savedAt, arg);
    }
  }
}

TEST(SystemBrowser, OpensOnlyAnExistingFileByItsAbsolutePath) {
  // This launcher would report success, so a false comes from the browser's own check of the file.
  LauncherOnPath path("exit 0");
  SystemBrowser browser;
  std::vector<bool> told;
  // A relative path, a missing file, a folder and a name with a line break. No launcher starts for
  // them, so the pump can report all four without waiting.
  for (const std::string& file : {std::string("relative.png"), (path.dir() / "missing.png").string(),
                                  path.dir().string(), (path.dir() / "a\nb.png").string()})
    browser.launchFile(file, [&](bool opened, const std::string&) { told.push_back(opened); });
  browser.pump();
  EXPECT_EQ(told, std::vector<bool>(4, false));
}

TEST(SystemBrowser, HandsOnOnlyWebAddressesAsOneArgument) {
  // Each argument is written followed by "|" and appended. One launch with one argument gives a
  // single bar; a split address or a second launch would show as more.
  LauncherOnPath path("printf '%s|' \"$@\" >> @DIR@/opened");
  SystemBrowser browser;
  EXPECT_FALSE(browser.openUrl("file:///etc/passwd"));
  std::vector<std::pair<bool, std::string>> told;
  browser.launch("javascript:alert(1)",
                 [&](bool opened, const std::string& why) { told.emplace_back(opened, why); });
  EXPECT_TRUE(told.empty());  // told at the pump, like every outcome
  // A shell would act on the "&", "$(id)" and ";" here. They have to arrive unchanged, which shows
  // the address is not passed through a command line.
  EXPECT_TRUE(browser.openUrl("http://example.com/a?b=c&d=$(id);e"));
  browser.waitForLaunchers();
  browser.pump();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_FALSE(told[0].first);
  // A refusal comes with a reason for the caller to log or show.
  EXPECT_FALSE(told[0].second.empty());
  std::ifstream opened(path.dir() / "opened");
  std::string line;
  std::getline(opened, line);
  EXPECT_EQ(line, "http://example.com/a?b=c&d=$(id);e|");
}

TEST(Social, ShareDialogOpensTheWebSharePageAndReportsAtPump) {
  RecordingBrowser browser;
  DesktopSocial social(browser, "https://store.example/app");
  std::vector<std::string> seen;
  for (const char* type : {Social::kDialogFinished, Social::kDialogFailed, Social::kDialogCancelled})
    social.addEventListener(type, [&](core::Event& e) { seen.push_back(e.type() + ":" + e.get("error")); });

  ShareContent content{"Sorava Dedudeded", "Sorava Dedudeded Caption", "แอพ",
                       "https://play.google.com/store/apps/details?id=com.soravahoro.app&hl=th", ""};
  social.openShareDialog(content);
  // The page opens inside the call; the event about it waits for the pump.
  ASSERT_EQ(browser.urls().size(), 1u);
  // The link's own "?", "=" and "&" become %3F, %3D and %26. Left as they are, "&hl=th" would be
  // read as a parameter of the share page and lost from the link.
  EXPECT_EQ(browser.urls()[0],
            "https://www.facebook.com/sharer/"
            "sharer.php?u=https%3A%2F%2Fplay.google.com%2Fstore%2Fapps%2Fdetails%3Fid%"
            "3Dcom.soravahoro.app%26hl%3Dth");
  EXPECT_TRUE(seen.empty());
  social.pump();
  EXPECT_EQ(seen, std::vector<std::string>{"fb_dialog_finished:"});

  // Without a link of its own the store link is shared.
  content.link.clear();
  social.openShareDialog(content);
  EXPECT_EQ(browser.urls().back(),
            "https://www.facebook.com/sharer/sharer.php?u=https%3A%2F%2Fstore.example%2Fapp");

  browser.setAvailable(false);
  social.openShareDialog(content);
  social.pump();
  ASSERT_EQ(seen.size(), 3u);
  // One pump delivers both waiting outcomes in the order of the requests: the dialog that opened
  // the store link, then the one that found no browser.
  EXPECT_EQ(seen[1], "fb_dialog_finished:");
  // rfind with position 0 tests for a prefix; the size check after it requires an error text
  // behind the colon.
  EXPECT_EQ(seen[2].rfind("fb_dialog_failed:", 0), 0u);
  EXPECT_GT(seen[2].size(), std::string("fb_dialog_failed:").size());
}

TEST(PercentEncode, KeepsUnreservedAndEncodesTheRestByteForByte) {
  EXPECT_EQ(percentEncode("aZ09-._~"), "aZ09-._~");
  // "%" is encoded as well, to %25, so text that is already encoded changes if it is encoded
  // again.
  EXPECT_EQ(percentEncode("a b/?&=#%+"), "a%20b%2F%3F%26%3D%23%25%2B");
  // Two Thai characters of three UTF-8 bytes each give six escapes, with capital hex digits.
  EXPECT_EQ(percentEncode("ดู"), "%E0%B8%94%E0%B8%B9");
}

TEST(Device, DesktopIdentityAndAModelReportedThroughTheTimers) {
  core::ManualClock clock;
  core::TimerQueue timers(clock);
  test::TempDir dir;
  SqliteKeyValueStores stores(dir.path());
  DesktopDevice device(timers, stores);
  EXPECT_EQ(device.kind(), DeviceKind::Desktop);
  auto imei = device.openImeiExtension("com.soravahoro.imei");
  ASSERT_TRUE(imei);
  const auto identity = imei->call("getDeviceimei");
  ASSERT_TRUE(identity);
  const std::string id = identity->at("imei");
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  // Asking again gives the same identifier; it is not made anew per call.
  EXPECT_EQ(imei->call("getDeviceimei"), identity);
  // An unknown function name gives an empty result, which callers have to check before reading
  // from it.
  EXPECT_EQ(imei->call("somethingElse"), std::nullopt);

  auto reader = device.buildPropertiesReader();
  std::optional<std::map<std::string, std::string>> parsed;
  // The result is not delivered inside start but from the timer queue, once runDue is called.
  reader->start(false, [&](const auto& props) {
    // The properties are copied before the reset, because the reader being destroyed may own them.
    // The reader must not touch itself after its listener returns.
    parsed = props;
    reader.reset();  // the usual listener drops the reader at once
  });
  EXPECT_FALSE(parsed);
  timers.runDue();
  ASSERT_TRUE(parsed);
  // The desktop reports an empty model, which is still an answer: the key is present.
  EXPECT_EQ(*parsed, (std::map<std::string, std::string>{{"ro.product.model", ""}}));

  auto stopped = device.buildPropertiesReader();
  int calls = 0;
  stopped->start(false, [&](const auto&) { ++calls; });
  // Stopping a reader and dropping it must both cancel the waiting callback. The empty queue at
  // the end shows that no timer is left holding a reader that is gone.
  stopped->stop();
  auto dropped = device.buildPropertiesReader();
  dropped->start(false, [&](const auto&) { ++calls; });
  dropped.reset();
  timers.runDue();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(timers.size(), 0u);
}

// Each installation is a device of its own: the identifier is made once and kept across starts, another
// data folder gets another, and one that cannot be stored still holds for the run.
TEST(Device, DesktopIdentityIsMadeOncePerInstallation) {
  core::ManualClock clock;
  core::TimerQueue timers(clock);
  test::TempDir dir, otherDir;
  std::string first;
  {
    SqliteKeyValueStores stores(dir.path());
    // The stores close at the end of this block, so the next ones must read the identifier from
    // the disk, as after a restart.
    first = DesktopDevice(timers, stores).identity();
  }
  SqliteKeyValueStores stores(dir.path());
  EXPECT_EQ(DesktopDevice(timers, stores).identity(), first);
  SqliteKeyValueStores other(otherDir.path());
  EXPECT_NE(DesktopDevice(timers, other).identity(), first);

  SqliteKeyValueStores::Options readOnly;
  readOnly.readOnly = true;
  // Read-only stores on a folder that does not exist cannot keep the identifier, so the device has
  // to hold it in memory for the second call.
  SqliteKeyValueStores broken(otherDir.path() / "missing", readOnly);
  DesktopDevice unstored(timers, broken);
  const std::string once = unstored.identity();
  EXPECT_EQ(once.size(), 32u);
  EXPECT_EQ(unstored.identity(), once);
  EXPECT_NE(once, first);
}

TEST(Analytics, TrackersLogAndRecordScreenViews) {
  DesktopAnalytics analytics(true);
  test::LogCapture log;
  auto tracker = analytics.tracker("UA-00000000-1");
  ASSERT_TRUE(tracker);
  tracker->sendScreenView("Open App");
  tracker->sendScreenView("MainScreen_FID2");
  EXPECT_EQ(analytics.screenViews(), (std::vector<std::string>{"Open App", "MainScreen_FID2"}));
  // The two lines are the whole log: one per screen view, and none for making the tracker.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"screen view: Open App", "screen view: MainScreen_FID2"}));

  DesktopAnalytics none(false);
  EXPECT_FALSE(none.supported());
  // Without support the tracker is null, so callers must check it before sending.
  EXPECT_EQ(none.tracker("UA-00000000-1"), nullptr);
}

TEST(DesktopServicesTest, InstalledSetPumpsInFrameOrderOnVirtualTimeAndUninstallsItself) {
  test::TempDir dir;
  {
    DesktopOptions options;
    options.dataDir = dir.path();
    // Virtual time gives the set a manual clock and headless a recording browser, so the test can
    // move time itself and no page really opens.
    options.virtualTime = true;
    options.headless = true;
    options.storeLink = "https://store.example/app";
    DesktopServices set(options);
    set.install();
    Services& s = services();
    ASSERT_TRUE(s.clock && s.timers && s.stores && s.http && s.notifications && s.analytics && s.social &&
                s.device && s.browser && s.app);
    ASSERT_NE(set.manualClock(), nullptr);
    ASSERT_NE(set.recordingBrowser(), nullptr);
    EXPECT_EQ(set.stores().databasePath(), dir.path() / "store.sqlite");

    // Social outcomes come before due timers in the same pump.
    std::vector<std::string> order;
    s.social->addEventListener(Social::kLoggedIn, [&](core::Event&) { order.push_back("social"); });
    s.timers->setTimeout(1000, [&] { order.push_back("timer"); });
    // The fire time is taken from the set's own wall clock, so it lies on the same time line that
    // advance moves.
    s.notifications->schedule(LocalNotification{"SoravaHoroscopeNotice1", "SoravaHoroscope", "t", "OK", 1,
                                                "message", set.wallNow() + std::chrono::milliseconds(1000)});
    s.social->requestLogin({"public_profile"});
    // Time has not moved yet, so the login outcome arrives while the timer and the notification,
    // both due at 1000 ms, wait.
    pumpServices();
    EXPECT_EQ(order, std::vector<std::string>{"social"});
    // One step moves the timers and the wall clock together: the next pump runs the timer and
    // shows the notification.
    set.manualClock()->advance(1000);
    pumpServices();
    EXPECT_EQ(order, (std::vector<std::string>{"social", "timer"}));
    EXPECT_EQ(set.notifications().shown().size(), 1u);

    s.app->setKeepAwake(true);
    EXPECT_TRUE(s.app->keepAwake());
    // Exiting just records a request, which the program's main loop can read; the process goes on.
    s.app->exitApp();
    EXPECT_TRUE(s.app->exitRequested());
  }
  // Leaving the block destroyed the set, which clears the shared service pointers so that they do
  // not point at destroyed objects.
  EXPECT_EQ(services().http, nullptr);
  EXPECT_EQ(services().stores, nullptr);
}

TEST(DesktopServicesTest, DefaultDataFolderFollowsXdg) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // The values are copied before the first setenv, which may invalidate the pointers from getenv.
  const std::string saved = old ? old : "";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  EXPECT_EQ(DesktopServices::defaultDataDir(), std::filesystem::path("/tmp/xdg-data/soravahoro"));
  // The XDG rules call for an absolute path, so a relative one is ignored and the folder falls
  // back to .local/share under HOME.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(DesktopServices::defaultDataDir(),
            std::filesystem::path("/home/someone/.local/share/soravahoro"));
  // A variable that was not set is removed again rather than left behind as an empty one.
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace platform
