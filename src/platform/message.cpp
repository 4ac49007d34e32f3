// The start-up message box, and the same words on standard error.
#include <cstdio>

#include "platform/picture_jobs.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

int show_message(const char* title, const char* text) {
    pictures_settle();  // the reports of pictures loaded before come first
    // Written first and always: a box helper may claim to have shown a box it could not open.
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
    // The box belongs to the display window only while that window is in the foreground.
    SDL_Window* owner = nullptr;
    if (display.window) {
        const Uint32 flags = SDL_GetWindowFlags(display.window);
        if ((flags & SDL_WINDOW_SHOWN) && (flags & SDL_WINDOW_INPUT_FOCUS)) owner = display.window;
    }
    platform_signals.message_up = 1;
    const int shown = SDL_ShowSimpleMessageBox(0, title, text, owner) == 0;
    platform_signals.message_up = 0;
    return shown;
}
