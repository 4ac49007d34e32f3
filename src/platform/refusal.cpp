// Why a service cannot be had, told on standard error beside the start-up box.
#include <SDL.h>

#include <cstdio>

#include "platform/platform_internal.h"

bool platform_refused(const char* what) {
    std::fprintf(stderr, "Zorva Telik: %s: %s\n", what, SDL_GetError());
    std::fflush(stderr);
    return false;
}
