#pragma once
// The entry object: initialises the Facebook side of the social extension and the screen-view analytics,
// fits the 720 x 1280 stage into the screen and starts the display engine with SoravaHoroMain as its
// root. The engine stops while the application is in the background and runs again on its return.

#include "engine/Engine.h"

#include <memory>
#include <string>

class SoravaHoroMain;
class ClipPlayer;

class SoravaHoro {
 public:
  struct Options {
    engine::EngineOptions engine;
    std::string assetsFolder;  // the installation folder of the pictures and fonts
  };

  explicit SoravaHoro(Options options);
  ~SoravaHoro();
  SoravaHoro(const SoravaHoro&) = delete;
  SoravaHoro& operator=(const SoravaHoro&) = delete;

  // Engine start: creates the engine and the root. Throws engine::EngineError without a display.
  void startEngine();
  // Runs frames until the application exits; returns the exit status.
  int run();

  engine::Engine& engine() { return *engine_; }
  SoravaHoroMain* main() const { return main_; }

 private:
  Options options_;
  std::unique_ptr<engine::Engine> engine_;
  // The clip video player over the engine's stage (goes before the engine).
  std::unique_ptr<ClipPlayer> player_;
  SoravaHoroMain* main_ = nullptr;
};
