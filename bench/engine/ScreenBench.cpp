// Frame cost of every screen of the app, headless on the offscreen GL driver, against one full-screen
// opaque picture drawn by the same engine in the same run. Played by bench/engine/screen-frames.sh,
// which starts the reference service:
//   LP_NUM_THREADS=1 taskset -c 2 screen_bench --host URL --assets DIR --script FILE [--data-dir DIR]
//
// The script is the app's script language plus:
//   measure LABEL FRAMES   runs FRAMES frames (each finished on the GPU) and records them
//   sky LABEL FRAMES       the same with everything but the night background hidden
// Per frame it records the main thread's CPU time, the whole process's CPU time (the GL driver's
// rasteriser threads included) and whether a frame was drawn; of the last frame, its batches, triangles
// and the target pixels it covers (all, and blended). After each measure it draws one opaque
// 720 x 1280 picture for 30 frames with the app hidden, so every figure has a picture measured moments
// later beside it. It prints a line of medians a measure.

#include "AppScript.h"
#include "SoravaHoro.h"
#include "SoravaHoroMain.h"
#include "component/BG_Midnight.h"
#include "engine/Image.h"
#include "engine/Script.h"
#include "engine/Texture.h"
#include "manager/DataManager.h"
#include "platform/desktop/DesktopServices.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double cpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double p95(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

struct Row {
  std::string label;
  int frames = 0;
  int drawn = 0;
  double mainMs = 0, mainP95 = 0, processMs = 0;
  double pictureMs = 0;            // the full-screen picture, measured right after
  int batches = 0, triangles = 0;  // of the last frame
  long pixels = 0, blendedPixels = 0;
};

class Bench {
 public:
  explicit Bench(SoravaHoro& app) : app_(app) {}

  // The screen's frames, then the picture's.
  void measure(const std::string& label, int frames) {
    Row r = run(label, frames, {});
    r.pictureMs = picture(kPictureFrames);
    rows_.push_back(r);
  }

  // Everything on the stage but the night background hidden while it measures.
  void sky(const std::string& label, int frames) {
    std::vector<engine::DisplayObject*> hidden;
    engine::Stage& stage = app_.engine().stage();
    SoravaHoroMain* root = app_.main();
    auto hide = [&](engine::DisplayObject* o) {
      if (o->visible()) {
        o->setVisible(false);
        hidden.push_back(o);
      }
    };
    for (const auto& child : stage.children())
      if (child.get() != root) hide(child.get());
    for (const auto& child : root->children())
      if (child.get() != root->bg_midnight()) hide(child.get());
    Row r = run(label, frames, {});
    for (engine::DisplayObject* o : hidden) o->setVisible(true);
    r.pictureMs = picture(kPictureFrames);
    rows_.push_back(r);
  }

  // One line a measure, tab-separated (screen-frames.sh makes the table, medians over its rounds).
  void print() const {
    for (const Row& r : rows_)
      std::printf("row\t%s\t%d\t%d\t%.3f\t%.3f\t%.3f\t%.3f\t%d\t%d\t%ld\t%ld\n", r.label.c_str(), r.drawn,
                  r.frames, r.mainMs, r.mainP95, r.processMs, r.pictureMs, r.batches, r.triangles, r.pixels,
                  r.blendedPixels);
  }

 private:
  static constexpr int kPictureFrames = 30;

  // everyFrame runs before each frame.
  Row run(const std::string& label, int frames, const std::function<void(int)>& everyFrame) {
    engine::Engine& e = app_.engine();
    std::vector<double> main, process;
    const std::uint64_t before = e.frameStats().rendered;
    for (int i = 0; i < frames; ++i) {
      if (everyFrame) everyFrame(i);
      const double t0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), p0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
      e.frame();
      main.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - t0);
      process.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - p0);
    }
    Row r;
    r.label = label;
    r.frames = frames;
    r.drawn = static_cast<int>(e.frameStats().rendered - before);
    r.mainMs = median(main);
    r.mainP95 = p95(main);
    r.processMs = median(process);
    r.batches = e.frameStats().batches;
    r.triangles = e.frameStats().triangles;
    r.pixels = e.frameStats().pixels;
    r.blendedPixels = e.frameStats().blendedPixels;
    return r;
  }

  // The median CPU time of a frame of one opaque 720 x 1280 picture over the hidden app, drawn by the
  // same engine as any picture.
  double picture(int frames) {
    engine::Engine& e = app_.engine();
    if (!picture_) {
      core::Bitmap bitmap;
      bitmap.width = 720;
      bitmap.height = 1280;
      bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height * 4);
      for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
          std::uint8_t* p = &bitmap.pixels[(static_cast<std::size_t>(y) * bitmap.width + x) * 4];
          p[0] = static_cast<std::uint8_t>(x * 255 / 719);
          p[1] = static_cast<std::uint8_t>(y * 255 / 1279);
          p[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
          p[3] = 255;
        }
      texture_ = engine::Texture::fromBitmap(e.gpu(), bitmap);
      picture_ = engine::make<engine::Image>(texture_);
    }
    std::vector<engine::DisplayObject*> hidden;
    for (const auto& child : e.stage().children())
      if (child->visible()) {
        child->setVisible(false);
        hidden.push_back(child.get());
      }
    e.stage().addChild(picture_);
    // A tint a level off white every other frame: drawn every frame, at the same cost.
    const Row r = run("picture", frames, [&](int i) { picture_->setColor(i % 2 ? 0xFEFEFE : 0xFFFFFF); });
    e.stage().removeChild(picture_.get());
    for (engine::DisplayObject* o : hidden) o->setVisible(true);
    return r.processMs;
  }

  SoravaHoro& app_;
  std::vector<Row> rows_;
  engine::TexturePtr texture_;
  std::shared_ptr<engine::Image> picture_;
};

// "LABEL FRAMES": false when malformed.
bool labelAndFrames(std::string_view rest, std::string& label, int& frames) {
  std::istringstream in{std::string(rest)};
  return static_cast<bool>(in >> label >> frames) && frames > 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host, assets = SH_DEFAULT_ASSETS_DIR, script, dataDir;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    std::string* target = a == "--host"       ? &host
                          : a == "--assets"   ? &assets
                          : a == "--script"   ? &script
                          : a == "--data-dir" ? &dataDir
                                              : nullptr;
    if (!target) {
      std::fprintf(stderr, "screen_bench: unknown option %s\n", a.c_str());
      return 2;
    }
    *target = argv[i + 1];
  }
  if (host.empty() || script.empty()) {
    std::fprintf(stderr, "usage: screen_bench --host URL --script FILE [--assets DIR] [--data-dir DIR]\n");
    return 2;
  }
  DataManager::HOST = host;
  platform::desktop::DesktopOptions serviceOptions;
  serviceOptions.dataDir = dataDir;
  serviceOptions.virtualTime = true;
  serviceOptions.headless = true;
  platform::desktop::DesktopServices services(serviceOptions);
  services.install();

  engine::EngineOptions engineOptions;
  engineOptions.headless = true;
  engineOptions.virtualClock = services.manualClock();
  try {
    SoravaHoro app({engineOptions, assets});
    app.startEngine();
    engine::Engine& engine = app.engine();
    engine::ScriptPlayer player(engine, ".");
    addAppScript(app, player);  // the screen probe and "changescreen", as the app's script mode has them
    Bench bench(app);
    player.addCommand("measure", [&bench](std::string_view rest) -> std::string {
      std::string label;
      int frames = 0;
      if (!labelAndFrames(rest, label, frames)) return "error measure: needs LABEL FRAMES";
      bench.measure(label, frames);
      return "ok measure " + label;
    });
    player.addCommand("sky", [&bench](std::string_view rest) -> std::string {
      std::string label;
      int frames = 0;
      if (!labelAndFrames(rest, label, frames)) return "error sky: needs LABEL FRAMES";
      bench.sky(label, frames);
      return "ok sky " + label;
    });
    std::ostringstream replies;
    const int status = player.play(script, replies);
    bench.print();
    std::istringstream lines(replies.str());
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("error", 0) == 0) std::fprintf(stderr, "screen_bench: %s\n", line.c_str());
    return status;
  } catch (const engine::EngineError& e) {
    std::fprintf(stderr, "screen_bench: cannot start the display: %s\n", e.what());
    return 1;
  }
}
