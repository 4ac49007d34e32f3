// The start-up message box, or standard error where no box can be shown.
#include <cstdio>

#include "platform/platform.h"
#include "platform/platform_internal.h"

int show_message(const char* title, const char* text) {
    // The box belongs to the display window only while that window is in the foreground.
    SDL_Window* owner = nullptr;
    if (display.window) {
        const Uint32 flags = SDL_GetWindowFlags(display.window);
        if ((flags & SDL_WINDOW_SHOWN) && (flags & SDL_WINDOW_INPUT_FOCUS)) owner = display.window;
    }
    if (SDL_ShowSimpleMessageBox(0, title, text, owner) == 0) return 1;
    // No display server: say it where a user starting the intro from a terminal sees it.
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    return 0;
}
