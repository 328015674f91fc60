// The memory floor of drawing at all: an offscreen SDL window with the GLES2 renderer, one picture of
// 64 x 64 drawn over the 720 x 1280 stage for 120 frames, each finished on the GPU, and nothing of the
// app. Prints the peak resident set; the tour's figure minus this is what the app itself holds.
//   SDL_VIDEODRIVER=offscreen driver_floor

#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

long statusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}

}  // namespace

int main() {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("floor", 0, 0, 720, 1280, SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "no renderer: %s\n", SDL_GetError());
    return 1;
  }
  std::vector<Uint32> pixels(64 * 64, 0xFF8040C0u);
  SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 64, 64);
  SDL_UpdateTexture(t, nullptr, pixels.data(), 64 * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  for (int frame = 0; frame < 120; ++frame) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetTextureAlphaMod(t, static_cast<Uint8>(128 + frame));
    const SDL_Rect dst{frame, frame, 720 - 2 * frame, 1280 - 2 * frame};
    SDL_RenderCopy(renderer, t, nullptr, &dst);
    Uint32 px = 0;
    const SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGBA32, &px, 4);  // finished
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  std::printf("renderer %s: peak resident %ld kB\n", info.name, statusKb("VmHWM:"));
  SDL_DestroyTexture(t);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
