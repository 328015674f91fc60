#pragma once
// The app's pictures by name, over one asset store of the engine. The screen flow queues what a screen
// needs and starts a load; components ask for textures by name; the screen flow deletes by base name
// what the next screen no longer needs.

#include "engine/AssetStore.h"
#include "engine/Image.h"
#include "engine/Texture.h"
#include "engine/TextureAtlas.h"

#include <functional>
#include <set>
#include <string>

class SoravaHoroAM {
 public:
  // Where Init takes its GPU and the installation folder from; the entry point sets it before Init.
  static void setEnvironment(engine::GpuBackend* gpu, std::string applicationFolder);

  static void Init();
  static bool IsInit();
  // A path relative to the installation folder, queued once per load cycle.
  static void QueueAsset(const std::string& name);
  // Loads everything queued; calls onComplete once when the progress reaches exactly 1.
  static void LoadStart(std::function<void()> onComplete);
  static engine::TexturePtr getTexture(const std::string& name);
  static engine::TextureAtlasPtr getTextureAtlas(const std::string& name);
  // As getTexture, but a picture that is not there (a damaged installation) comes back as a visible
  // placeholder, for the places that cannot do without one (image buttons).
  static engine::TexturePtr getTextureOrPlaceholder(const std::string& name);
  // A screen picture of a known size: a picture that is missing or unreadable shows as a visible
  // placeholder stretched to that size, so the controls laid over it never stand on an empty screen.
  static std::shared_ptr<engine::Image> makePicture(const std::string& name, float width, float height);
  // Frees the atlas and the texture registered under a queued file's base name.
  static void DeleteTexture(const std::string& name);

  // The store's per-frame step (uploads and progress); the root calls it every frame.
  static void update();
  static engine::AssetStore* store();
  // Back to the uninitialised state (tests).
  static void shutdown();
};
