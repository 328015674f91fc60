#pragma once
// The GPU back end on SDL's 2D renderer: textures are SDL_Textures, batches go to SDL_RenderGeometryRaw.
// Where the renderer takes custom blend modes, pictures are kept premultiplied and every mode (normal, add,
// screen, multiply) is one that reads them so: one copy of each picture serves every mode, and filtering
// mixes their edges right. Elsewhere (the software renderer) pictures keep straight alpha and screen falls
// back to additive, multiply to SDL's own. Large opaque pictures from files are kept as full-range YUV
// 4:2:0 (1.5 bytes a pixel instead of 4): brightness at full resolution, colour at half, which painted
// backdrops do not show.

#include "engine/Gpu.h"

#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;

namespace engine {

class SdlGpu final : public GpuBackend {
 public:
  explicit SdlGpu(SDL_Renderer* renderer);
  ~SdlGpu() override;

  std::string name() const override { return name_; }
  void draw(std::span<const Vertex> vertices, std::span<const int> indices,
            std::span<const DrawBatch> batches) override;
  int maxTextureSize() const override { return maxTexture_; }

  // Recreates every picture's textures from its source (after SDL_RENDER_DEVICE_RESET).
  void rebuildAll();
  bool customBlendSupported() const { return customBlend_; }

 protected:
  void upload(GpuPicture& picture, const core::Bitmap& pixels) override;
  void writePicture(GpuPicture& picture, IntRect rect, const std::uint8_t* rgba, int pitch) override;
  void destroyNative(GpuPicture& picture) override;

 private:
  SDL_Texture* uploadRgba(const core::Bitmap& pixels);
  // nullptr when the renderer has no YUV textures or the conversion fails (the caller uploads RGBA).
  SDL_Texture* uploadCompact(const core::Bitmap& pixels);
  // Straight-alpha pixels into a part of a texture, premultiplied on the way where pictures are kept so.
  int write(SDL_Texture* texture, const SDL_Rect& rect, const std::uint8_t* rgba, int pitch);
  bool sourcePixels(const GpuPicture& picture, core::Bitmap& out) const;
  int blendMode(BlendMode mode) const;  // an SDL_BlendMode

  SDL_Renderer* renderer_;
  std::string name_;
  int maxTexture_ = 4096;
  bool customBlend_ = false;
  bool premultiplied_ = false;        // pictures and vertex colours premultiplied
  std::vector<Vertex> vertices_;      // reused: a batch's colours premultiplied
  std::vector<std::uint8_t> pixels_;  // reused: rows premultiplied on their way up
};

}  // namespace engine
