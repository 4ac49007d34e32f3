// Keyboard and mouse in the browser: the page's events gathered between turns, sampled once a turn
// by the scene through the input latch the desktop layer samples too.
#include <emscripten/emscripten.h>

#include "platform/input_latch.h"
#include "platform/platform.h"
#include "platform/web/web_layer.h"

namespace {

EM_JS(void, page_release_pointer, (), { Module.ztReleasePointer(); });

}  // namespace

// ---------------------------------------------------------------------------------------------
// Events from the page (web/intro.js)
// ---------------------------------------------------------------------------------------------

extern "C" {

EMSCRIPTEN_KEEPALIVE void zt_web_key(int code, int down) { input_key(code, down != 0); }

// Motion while the display is inactive never reaches the stored position.
EMSCRIPTEN_KEEPALIVE void zt_web_motion(int dx, int dy) {
    if (web_display.active) input_motion(dx, dy);
}

EMSCRIPTEN_KEEPALIVE void zt_web_wheel(float notches) {
    if (web_display.active) input_wheel(notches);
}

EMSCRIPTEN_KEEPALIVE void zt_web_button(int button, int down) {
    if (web_display.active) input_button(button, down != 0);
}

// The page went out of view or came back, as the desktop window loses and gains the foreground.
EMSCRIPTEN_KEEPALIVE void zt_web_focus(int gained) {
    if (gained) {
        if (web_display.open) web_display.active = true;
        return;
    }
    web_display.active = false;
    // Keys released while away never arrive: none is held on return.
    input_forget_held();
    web_input_release_capture();
}

}  // extern "C"

void web_input_release_capture() { page_release_pointer(); }

// ---------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------

int init_mouse() {
    input_latch.mouse_open = true;
    return 1;
}

int init_keyboard() {
    input_latch.keyboard_open = true;
    return 1;
}

int read_keyboard() {
    return input_sample_keys(input_latch.keyboard_open && web_display.open && web_display.active);
}

int read_mouse() {
    return input_sample_mouse(input_latch.mouse_open && web_display.open && web_display.active);
}

void release_mouse() {
    web_input_release_capture();
    input_latch.mouse_open = false;
}

void release_keyboard() {
    input_latch.keyboard_open = false;
    input_drop_keys();
}
