// The browser's entry: the page stands for the phone and its canvas for the phone's screen. The app runs
// one frame per animation frame of the browser (on a timer while the page is hidden, so the network and
// the timers go on), and the page reaches the script mode through sh_script (its `dump` above all).
//
// The page's address may ask for virtual time (?clock=virtual): each frame then advances the clock by
// exactly 1/60 s, as in the desktop's script mode, so a frame's picture depends on the frames run, not on
// the machine (tests compare them with the desktop's).

#include "AppScript.h"
#include "SoravaHoro.h"
#include "SoravaHoroMain.h"
#include "core/Log.h"
#include "engine/AssetStore.h"
#include "engine/Script.h"
#include "manager/DataManager.h"
#include "platform/Services.h"
#include "platform/web/WebServices.h"
#include "settings/BuildSettings.h"
#include "toolkit/ScreenNavigator.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" {
char* sh_page_origin();
int sh_page_virtual_time();
int sh_page_width();
int sh_page_height();
void sh_page_first_frame();
void sh_page_screen(const char* id, int transitioning);
void sh_page_semantics(const char* json);
void sh_page_start_failed(const char* why);
}

namespace {

constexpr int kSemanticsEvery = 6;  // frames

struct WebApp {
  std::unique_ptr<platform::web::WebServices> services;
  std::unique_ptr<SoravaHoro> app;
  std::unique_ptr<engine::ScriptPlayer> script;
  bool ended = false;
  std::string shownScreen;
  bool shownTransitioning = true;
  bool firstFrameReported = false;
  // The semantic tree last told to the page's mirror, and frames since it was looked at.
  std::string shownSemantics;
  int framesSinceSemantics = 0;
};

// Lives as long as the page: the loop never returns to main.
WebApp& web() {
  static WebApp* w = new WebApp;
  return *w;
}

void reportToPage(engine::Engine& engine) {
  WebApp& w = web();
  if (!w.firstFrameReported && engine.frameStats().rendered > 0) {
    w.firstFrameReported = true;
    sh_page_first_frame();
  }
  const engine::ScreenState s = engine.screenProbe() ? engine.screenProbe()() : engine::ScreenState{};
  if (s.id != w.shownScreen || s.transitioning != w.shownTransitioning) {
    w.shownScreen = s.id;
    w.shownTransitioning = s.transitioning;
    sh_page_screen(s.id.c_str(), s.transitioning ? 1 : 0);
    w.framesSinceSemantics = kSemanticsEvery;
  }
  // The page's mirror for screen readers: looked at a few times a second, told only of a change.
  if (++w.framesSinceSemantics >= kSemanticsEvery) {
    w.framesSinceSemantics = 0;
    const engine::Viewport& v = engine.viewport();
    std::string json = "{\"screen\":\"" + s.id + "\",\"viewport\":[" + std::to_string(v.x) + "," +
                       std::to_string(v.y) + "," + std::to_string(v.scale) +
                       "],\"nodes\":" + engine::semanticTreeJson(engine.stage()) + "}";
    if (json != w.shownSemantics) {
      w.shownSemantics = std::move(json);
      sh_page_semantics(w.shownSemantics.c_str());
    }
  }
}

void frame() {
  WebApp& w = web();
  if (w.ended || !w.app) return;
  engine::Engine& engine = w.app->engine();
  if (w.services->manualClock() && engine::AssetStore::anyLoading()) {
    // On virtual time the clock waits for the pictures, as in the desktop's script mode: a load ends
    // before the next frame whatever the network took. What a frame does before its clocks goes on.
    platform::pumpServices();
    engine::AssetStore::settleAll();
    if (engine::AssetStore::anyLoading()) return;
  }
  const bool more = engine.frame();
  reportToPage(engine);
  if (!more) {
    w.ended = true;
    emscripten_cancel_main_loop();
  }
}

// The network and the timers go on while the page is hidden (animation frames stop there).
EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (!web().ended) {
    if (e->hidden)
      emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, 100);
    else
      emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
  }
  return EM_FALSE;
}

}  // namespace

extern "C" {

// A frame now, inside the browser's own event (a tap: what it raises needs the user's gesture).
EMSCRIPTEN_KEEPALIVE void sh_frame_now() {
  frame();
}

// One script command, one reply line. Waiting commands (`until`, `screen`) would hold the page, which
// cannot wait on the network meanwhile: the page waits itself, on the frames it sees.
EMSCRIPTEN_KEEPALIVE const char* sh_script(const char* line) {
  static std::string reply;
  WebApp& w = web();
  const std::string command = line ? line : "";
  const std::string word = command.substr(0, command.find_first_of(" \t"));
  if (!w.script)
    reply = "error the app has not started";
  else if (word == "until" || word == "screen")
    reply = "error " + word + ": wait from the page (soravahoro." + word + ")";
  else {
    // Only the state reached is seen: the page's next frame draws it (a software GPU would fall far
    // behind drawing each of many frames).
    engine::Engine& engine = w.app->engine();
    engine.setDrawing(false);
    reply = w.script->execute(command);
    engine.setDrawing(true);
  }
  if (!w.ended && w.app && w.app->engine().quitRequested()) {
    w.ended = true;
    emscripten_cancel_main_loop();
  }
  return reply.c_str();
}

// Whether pictures are being loaded (on virtual time the page's frames wait for them).
EMSCRIPTEN_KEEPALIVE int sh_loading() {
  return engine::AssetStore::anyLoading() ? 1 : 0;
}

// The engine's frame figures, as JSON.
EMSCRIPTEN_KEEPALIVE const char* sh_frame_stats() {
  static std::string out;
  WebApp& w = web();
  if (!w.app) return "{}";
  const engine::FrameStats& s = w.app->engine().frameStats();
  char buf[256];
  std::snprintf(
      buf, sizeof buf,
      "{\"frames\":%llu,\"rendered\":%llu,\"lastFrameMs\":%.3f,\"lastRenderMs\":%.3f,\"batches\":%d,"
      "\"triangles\":%d,\"time\":%.4f}",
      static_cast<unsigned long long>(s.frames), static_cast<unsigned long long>(s.rendered), s.lastFrameMs,
      s.lastRenderMs, s.batches, s.triangles, w.app->engine().time());
  out = buf;
  return out.c_str();
}

}  // extern "C"

int main() {
  // libthai's dictionary, packed with the page's files.
  setenv("LIBTHAI_DICTDIR", "/libthai", 1);
  WebApp& w = web();
  // The reading service is the page's own origin.
  char* origin = sh_page_origin();
  if (origin) {
    DataManager::HOST = origin;
    std::free(origin);
  }

  platform::web::WebOptions options;
  options.virtualTime = sh_page_virtual_time() != 0;
  options.analyticsSupported = buildsettings::kAnalyticsSupported;
  options.storeLink = buildsettings::kStoreLink;
  w.services = std::make_unique<platform::web::WebServices>(options);
  w.services->install();

  engine::EngineOptions engineOptions;
  engineOptions.screenWidth = sh_page_width();
  engineOptions.screenHeight = sh_page_height();
  engineOptions.resizable = true;
  engineOptions.virtualClock = w.services->manualClock();
  try {
    w.app = std::make_unique<SoravaHoro>(SoravaHoro::Options{engineOptions, "assets"});
    w.app->startEngine();
  } catch (const engine::EngineError& e) {
    core::debugLog(std::string("soravahoro: cannot start the display: ") + e.what());
    sh_page_start_failed(e.what());
    return 1;
  }
  w.script = std::make_unique<engine::ScriptPlayer>(w.app->engine(), "/shots");
  addAppScript(*w.app, *w.script);
  // The browser shows each frame when the frame's script returns: nothing to wait for here.
  w.app->engine().setFinishFrames(false);

  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
  emscripten_set_main_loop(frame, 0, EM_FALSE);
  return 0;
}
