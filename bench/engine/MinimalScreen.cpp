// The least a screen like the app's first one can be: a bare SDL2 window with the GLES2 renderer, one
// background picture (a PNG through SDL_image) and a line of Thai text (SDL_ttf), nothing else. The peer
// for the app's start-up (bench/engine/startup.sh) and memory: prints "first frame" once its first frame
// is finished on the GPU, draws `frames` frames in all (default 1), then its peak resident set.
//   SDL_VIDEODRIVER=offscreen minimal_screen BACKGROUND.png FONT.ttf [frames]

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long statusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}

int fail(const char* what) {
  std::fprintf(stderr, "minimal_screen: %s: %s\n", what, SDL_GetError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: minimal_screen BACKGROUND.png FONT.ttf [frames]\n");
    return 2;
  }
  const int frames = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
  SDL_Window* window = SDL_CreateWindow("minimal", 0, 0, 720, 1280, SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!renderer) return fail("no renderer");
  SDL_Texture* background = IMG_LoadTexture(renderer, argv[1]);
  if (!background) return fail("background");
  if (TTF_Init() != 0) return fail("TTF_Init");
  TTF_Font* font = TTF_OpenFont(argv[2], 40);
  if (!font) return fail("font");
  TTF_SetFontScriptName(font, "Thai");
  SDL_Surface* line = TTF_RenderUTF8_Blended(font, "ดูดวงรายวัน ผู้ใหญ่ป้าปั่นจักรยาน", SDL_Color{255, 255, 255, 255});
  SDL_Texture* text = line ? SDL_CreateTextureFromSurface(renderer, line) : nullptr;
  if (!text) return fail("text");
  const SDL_Rect textRect{40, 600, line->w, line->h};
  SDL_FreeSurface(line);
  for (int frame = 0; frame < frames; ++frame) {
    SDL_RenderClear(renderer);
    const SDL_Rect sky{-frame % 720, 0, 1440, 1280};
    SDL_RenderCopy(renderer, background, nullptr, &sky);
    SDL_RenderCopy(renderer, text, nullptr, &textRect);
    Uint32 px = 0;
    const SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGBA32, &px, 4);  // finished
    if (frame == 0) {
      std::printf("first frame\n");
      std::fflush(stdout);
    }
    SDL_RenderPresent(renderer);
  }
  std::printf("peak resident %ld kB\n", statusKb("VmHWM:"));
  SDL_DestroyTexture(text);
  SDL_DestroyTexture(background);
  TTF_CloseFont(font);
  TTF_Quit();
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
