/*
 * A static front to one asset store, with its state in a single function-local object.
 * setEnvironment() must come before Init(), which adopts the store; QueueAsset() then fills the
 * queue and LoadStart() loads it. Before Init() and after shutdown(), queueing, loading and
 * deleting do nothing and texture lookups give null.
 */
#include "manager/SoravaHoroAM.h"

#include "core/Log.h"

namespace {
struct State {
  engine::AssetStore* environment = nullptr;
  engine::AssetStore* store = nullptr;
  bool isInit = false;
  std::set<std::string> duplicates;
  std::function<void()> onComplete;
  engine::TexturePtr placeholder;
};
State& state() {
  static State s;
  return s;
}
}  // namespace

void SoravaHoroAM::setEnvironment(engine::AssetStore* store) {
  state().environment = store;
}

void SoravaHoroAM::Init() {
  State& s = state();
  if (s.isInit) {
    core::debugLog("SoravaHoroAM is initialised already");
    return;
  }
  if (!s.environment) {
    core::debugLog("SoravaHoroAM: no asset store to load pictures into");
    return;
  }
  s.store = s.environment;
  s.duplicates.clear();
  s.isInit = true;
}

bool SoravaHoroAM::IsInit() {
  return state().isInit;
}

void SoravaHoroAM::QueueAsset(const std::string& name) {
  State& s = state();
  if (!s.isInit) return;
  // insert() reports whether the name was new; a repeat within the same cycle ends here.
  if (!s.duplicates.insert(name).second) return;
  s.store->enqueue(name);
}

void SoravaHoroAM::LoadStart(std::function<void()> onComplete) {
  State& s = state();
  if (!s.isInit) return;
  s.onComplete = std::move(onComplete);
  // Starts the next cycle: from here on the same names may be queued again.
  s.duplicates.clear();
  s.store->loadQueue([](double ratio) {
    State& st = state();
    if (ratio == 1.0 && st.onComplete) {
      // Moved out and cleared before the call, so a second report of 1 finds nothing to run, and a
      // callback that itself calls LoadStart() does not have its new callback wiped afterwards.
      std::function<void()> done = std::move(st.onComplete);
      st.onComplete = nullptr;
      done();
    }
  });
}

engine::TexturePtr SoravaHoroAM::getTexture(const std::string& name) {
  State& s = state();
  return s.isInit ? s.store->getTexture(name) : nullptr;
}

engine::TextureAtlasPtr SoravaHoroAM::getTextureAtlas(const std::string& name) {
  State& s = state();
  return s.isInit ? s.store->getTextureAtlas(name) : nullptr;
}

engine::TexturePtr SoravaHoroAM::getTextureOrPlaceholder(const std::string& name) {
  if (engine::TexturePtr texture = getTexture(name)) return texture;
  State& s = state();
  core::debugLog("SoravaHoroAM: no picture \"" + name + "\"; showing a placeholder");
  // Made on first need and shared by all later misses. Without a store it stays null, so callers
  // can still get null.
  if (!s.placeholder && s.store)
    s.placeholder = engine::Texture::fromBitmap(s.store->gpu(), engine::AssetStore::placeholderBitmap());
  return s.placeholder;
}

std::shared_ptr<engine::Image> SoravaHoroAM::makePicture(const std::string& name, float width, float height) {
  engine::TexturePtr texture = getTextureOrPlaceholder(name);
  auto image = engine::make<engine::Image>(texture);
  // A placeholder normally differs from the wanted size too, so this is also where it gets
  // stretched.
  if (texture && (texture->width() != width || texture->height() != height)) {
    core::debugLog("SoravaHoroAM: picture \"" + name + "\" is not " +
                   std::to_string(static_cast<int>(width)) + " x " +
                   std::to_string(static_cast<int>(height)) + "; shown at that size");
    image->setWidth(width);
    image->setHeight(height);
  }
  return image;
}

void SoravaHoroAM::DeleteTexture(const std::string& name) {
  State& s = state();
  if (!s.isInit) return;
  // The name may be registered as an atlas, a texture or both, so each is looked up before it is
  // removed.
  if (s.store->getTextureAtlas(name)) s.store->removeTextureAtlas(name);
  if (s.store->getTexture(name)) s.store->removeTexture(name);
}

engine::AssetStore* SoravaHoroAM::store() {
  return state().store;
}

void SoravaHoroAM::shutdown() {
  State& s = state();
  s.store = nullptr;
  // Forgotten as well, so a later Init() needs setEnvironment() again.
  s.environment = nullptr;
  s.placeholder.reset();
  s.isInit = false;
  s.duplicates.clear();
  s.onComplete = nullptr;
}
