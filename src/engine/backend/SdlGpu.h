#pragma once
// The GPU back end on SDL's 2D renderer: textures are SDL_Textures, batches go to SDL_RenderGeometryRaw.
// Pictures keep straight alpha; screen and multiply blending use a premultiplied twin of the picture (made
// on the GPU from its texture, the first time it is drawn so) with a custom blend mode, or fall back to
// additive / SDL's multiply where the renderer lacks custom modes. Large opaque pictures from files are kept
// as full-range YUV 4:2:0 (1.5 bytes a pixel instead of 4): brightness at full resolution, colour at half,
// which painted backdrops do not show.

#include "engine/Gpu.h"

#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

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
  SDL_Texture* uploadRgba(const core::Bitmap& pixels, bool premultiply);
  // nullptr when the renderer has no YUV textures or the conversion fails (the caller uploads RGBA).
  SDL_Texture* uploadCompact(const core::Bitmap& pixels);
  SDL_Texture* premultiplied(GpuPicture& picture);
  // nullptr where the renderer cannot draw into a texture.
  SDL_Texture* premultipliedOnGpu(GpuPicture& picture);
  bool sourcePixels(const GpuPicture& picture, core::Bitmap& out) const;

  SDL_Renderer* renderer_;
  std::string name_;
  int maxTexture_ = 4096;
  bool customBlend_ = false;
  std::vector<Vertex> premultipliedVertices_;  // reused: screen and multiply take premultiplied colours
};

}  // namespace engine
