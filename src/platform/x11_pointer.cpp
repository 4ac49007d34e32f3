// The pointer under X11, read from its place and moved back, with no grab of any kind.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstring>

#include "platform/platform_internal.h"

namespace {

// The X connection and window of the display window; false when it is not an X11 window.
bool x11_window(Display** x, Window* w) {
    if (!display.window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(display.window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *x = info.info.x11.display;
    *w = info.info.x11.window;
    return true;
}

}  // namespace

bool x11_pointer_available() {
    const char* driver = SDL_GetCurrentVideoDriver();
    Display* x = nullptr;
    Window w = 0;
    return driver && std::strcmp(driver, "x11") == 0 && x11_window(&x, &w);
}

bool x11_pointer_place(int* px, int* py) {
    Display* x = nullptr;
    Window w = 0;
    if (!x11_window(&x, &w)) return false;
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(x, w, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask)) return false;
    *px = win_x;
    *py = win_y;
    return true;
}

void x11_pointer_move(int px, int py) {
    Display* x = nullptr;
    Window w = 0;
    if (!x11_window(&x, &w)) return;
    XWarpPointer(x, None, w, 0, 0, 0, 0, px, py);
    XFlush(x);
}
