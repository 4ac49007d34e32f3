// The start-up floor: SDL opens the display as the intro does and presents one frame.
#include <SDL2/SDL.h>

#include <cstdlib>

#include "first_frame_clock.h"

// Opens a hidden borderless 1 by 1 window with a vsynced accelerated renderer, makes it full
// screen, clears an 800 by 600 target texture and shows that texture once. The clock is read only
// after SDL_RenderPresent returns.
int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    SDL_Renderer* r =
        w ? SDL_CreateRenderer(
                w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE)
          : nullptr;
    if (!r) return 1;
    SDL_SetWindowSize(w, 800, 600);
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_Texture* back = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, 800, 600);
    SDL_SetRenderTarget(r, back);
    SDL_RenderClear(r);
    SDL_ShowWindow(w);
    SDL_SetRenderTarget(r, nullptr);
    SDL_RenderCopy(r, back, nullptr, nullptr);
    SDL_RenderPresent(r);
    report_first_frame();
    // _Exit flushes no streams, so this relies on report_first_frame having flushed its line.
    std::_Exit(0);
}
