// OpenGL calls the SDL layer makes itself, beside the renderer's own, looked up by name.
#pragma once

#include <SDL2/SDL.h>

// Looks up the OpenGL call named name for the current context into f; false when it has none.
template <typename F>
bool gl_call(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
}
