#pragma once
// The app's pictures by name, over the engine's asset store (the one of the process; the engine uploads
// and reports its loads every frame). The screen flow queues what a screen needs and starts a load;
// components ask for textures by name; the screen flow deletes by base name what the next screen no
// longer needs.

#include "engine/AssetStore.h"
#include "engine/Image.h"
#include "engine/Texture.h"
#include "engine/TextureAtlas.h"

#include <functional>
#include <set>
#include <string>

class SoravaHoroAM {
 public:
  // The store Init takes, rooted at the installation folder: the engine's. The entry point sets it before
  // Init; it must outlive the manager's use of it (shutdown() forgets it).
  static void setEnvironment(engine::AssetStore* store);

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

  static engine::AssetStore* store();
  // Back to the uninitialised state, without a store (tests, and the entry object before the engine goes).
  static void shutdown();
};
