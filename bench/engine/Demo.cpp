// Renders a demo scene headless to a PNG: wrapped Thai text with its marks, the blend modes, a nine-slice
// frame and a wrapped texture. For looking at, not for measuring:
//   engine_demo [out.png] [horoscope]   (the second: the benchmark's scene instead)

#include "Scenes.h"
#include "core/Log.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/TextField.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "engine_demo.png";
  const bool horoscope = argc > 2 && std::string(argv[2]) == "horoscope";
  engine::EngineOptions o;
  o.headless = true;
  o.stageWidth = 720;
  o.stageHeight = 1280;
  try {
    engine::Engine e(o, engine::makePlatformBackend(o.window()));
    scenes::registerFonts();
    e.createRoot([horoscope](engine::Engine& eng) {
      return horoscope ? scenes::horoscopeScene(eng.assets()) : scenes::demoScene(eng.assets());
    });
    e.runFrames(horoscope ? 60 : 3);
    std::string error;
    if (!e.screenshot(out, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::printf("renderer %s, wrote %s\n", e.rendererName().c_str(), out.c_str());
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "engine_demo: %s\n", ex.what());
    return 1;
  }
  return 0;
}
