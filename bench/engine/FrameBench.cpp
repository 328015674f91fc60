// Frame-time harness for a scene like the horoscope screen, on SDL's offscreen driver:
//   SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=1 taskset -c 0 engine_bench [frames]
// Prints the time to the first frame, and per-frame times without and with the GPU finished (reading one
// pixel back makes the frame wait for the GPU): headless (the 720 x 1280 stage target), then a window of
// 1080 x 1920 drawn at its own resolution (glyphs rasterised at 1.5 times their size).

#include "Scenes.h"
#include "core/Clock.h"
#include "engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Figures {
  double median = 0, p95 = 0, mean = 0;
};

Figures figures(std::vector<double> v) {
  Figures f;
  if (v.empty()) return f;
  std::sort(v.begin(), v.end());
  f.median = v[v.size() / 2];
  f.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
  for (double x : v) f.mean += x;
  f.mean /= static_cast<double>(v.size());
  return f;
}

void run(bool measureGpu, bool window, int frames, core::ManualClock& clock) {
  const auto t0 = std::chrono::steady_clock::now();
  engine::EngineOptions o;
  o.headless = !window;
  o.stageWidth = 720;
  o.stageHeight = 1280;
  o.hiddenWindow = window;
  o.vsync = false;
  if (window) {
    o.screenWidth = 1080;
    o.screenHeight = 1920;
  }
  o.virtualClock = &clock;
  o.measureGpu = measureGpu;
  engine::Engine e(o, engine::makePlatformBackend(o.window()));
  scenes::registerFonts();
  e.createRoot([](engine::Engine& eng) { return scenes::horoscopeScene(eng.assets()); });
  e.frame();
  const double first =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  for (int i = 0; i < 30; ++i) e.frame();  // warm up: glyphs, the premultiplied twins
  std::vector<double> cpu, gpu, render;
  for (int i = 0; i < frames; ++i) {
    e.frame();
    const engine::FrameStats& s = e.frameStats();
    cpu.push_back(s.lastFrameMs);
    render.push_back(s.lastRenderMs);
    gpu.push_back(s.lastFrameMs + s.lastGpuMs);
  }
  const Figures c = figures(cpu), r = figures(render), g = figures(gpu);
  std::printf(
      "%s %s, renderer %s: first frame %.1f ms (engine's own count %.1f ms), %d batches, %d triangles\n",
      measureGpu ? "[gpu finished]" : "[cpu only]    ", window ? "window 1080x1920" : "headless 720x1280",
      e.rendererName().c_str(), first, e.frameStats().firstFrameMs, e.frameStats().batches,
      e.frameStats().triangles);
  std::printf("  frame (CPU, steps 1-4):   median %.3f ms  p95 %.3f ms  mean %.3f ms\n", c.median, c.p95,
              c.mean);
  std::printf("  of which drawing:         median %.3f ms  p95 %.3f ms\n", r.median, r.p95);
  if (measureGpu)
    std::printf("  frame with GPU finished:  median %.3f ms  p95 %.3f ms  mean %.3f ms\n", g.median, g.p95,
                g.mean);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  core::ManualClock clock;
  try {
    for (bool window : {false, true}) {
      run(false, window, frames, clock);
      run(true, window, frames, clock);
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "engine_bench: %s\n", ex.what());
    return 1;
  }
  return 0;
}
