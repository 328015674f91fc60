// Clip playback on 1280 x 720 clips made at start (FLV1 with sound, 25 fps):
//   BM_Decode:        the worker's pace, frames decoded and converted to RGBA per second
//   BM_DisplayFrame:  the display thread's part of one frame (take the due frame, upload it in place)
//                     on the real GPU back end, headless (SDL offscreen + opengles2)
// Run: SDL_VIDEODRIVER=offscreen build/release/bench/video/video_bench

#include "ClipMaker.h"
#include "core/Clock.h"
#include "engine/Engine.h"
#include "engine/Gpu.h"
#include "engine/Texture.h"
#include "platform/desktop/FfmpegVideo.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
constexpr int kFrames = 100;

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("soravahoro-video-bench-" + std::to_string(::getpid()));
    fs::create_directories(d / "VDO");
    std::string error;
    if (!cliptest::makeClip((d / "VDO" / "hd.flv").string(), {1280, 720, kFrames, 25, true}, &error))
      std::fprintf(stderr, "cannot make the clip: %s\n", error.c_str());
    return d;
  }();
  return dir;
}

void BM_Decode(benchmark::State& state) {
  core::ManualClock clock;
  platform::desktop::FfmpegVideo video(folder(), clock, {true, true, true});
  int frames = 0;
  for (auto _ : state) {
    auto stream = video.play("VDO/hd.flv");
    core::Bitmap b;
    while (!platform::finished(stream->status())) {
      if (stream->takeFrame(b)) ++frames;
      clock.advance(1000.0 / 25);
    }
  }
  state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisplayFrame(benchmark::State& state) {
  core::ManualClock clock;
  engine::EngineOptions options;
  options.headless = true;
  options.stageWidth = 720;
  options.stageHeight = 1280;
  options.virtualClock = &clock;
  engine::Engine engine(options, engine::makePlatformBackend(options.window()));
  platform::desktop::FfmpegVideo video(folder(), clock, {false, true, false});
  auto stream = std::unique_ptr<platform::desktop::FfmpegStream>(
      dynamic_cast<platform::desktop::FfmpegStream*>(video.play("VDO/hd.flv").release()));
  core::Bitmap frame;
  stream->waitDecoded(5000);
  stream->takeFrame(frame);
  engine::TexturePtr texture = engine::Texture::fromBitmap(engine.gpu(), frame);
  auto& picture = *texture->picture();
  for (auto _ : state) {
    state.PauseTiming();
    if (platform::finished(stream->status())) {
      stream.reset(dynamic_cast<platform::desktop::FfmpegStream*>(video.play("VDO/hd.flv").release()));
    }
    clock.advance(1000.0 / 25);
    stream->waitDecoded(5000);  // the worker's time is not the display thread's
    state.ResumeTiming();
    if (core::Bitmap& kept = *picture.source().bitmap; stream->takeFrame(kept))
      engine.gpu().updatePicture(picture, {0, 0, kept.width, kept.height}, kept.pixels.data(),
                                 kept.width * 4);
  }
  picture.release();
}
BENCHMARK(BM_DisplayFrame)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
