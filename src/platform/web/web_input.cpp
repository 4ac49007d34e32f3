// Keyboard and mouse in the browser: the page's events gathered between turns, sampled once a turn
// by the scene, with the same rules as the desktop layer.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstring>

#include "platform/platform.h"
#include "platform/web/web_layer.h"

namespace {

constexpr int KEY_CODES = 256;    // PC scan codes 0 to 255
constexpr int MOUSE_BUTTONS = 5;  // our numbers 1 to 4 (left, right, middle, fourth); 0 unused

struct InputState {
    bool mouse_open = false;                   // init_mouse succeeded
    bool keyboard_open = false;                // init_keyboard succeeded
    bool keys_down[KEY_CODES] = {};            // keys held as the events so far say, by PC scan code
    bool keys_pressed[KEY_CODES] = {};         // keys that went down since the last sample
    bool keys_sampled[KEY_CODES] = {};         // keys held at the last successful read_keyboard
    bool buttons_down[MOUSE_BUTTONS] = {};     // buttons held as the events so far say
    bool buttons_pressed[MOUSE_BUTTONS] = {};  // buttons that went down since the last sample
    bool buttons_sampled[MOUSE_BUTTONS] = {};  // buttons held at the last sample
    int motion_x = 0, motion_y = 0;            // relative motion since the last sample, pixels
    float wheel_sum = 0;  // wheel motion since the last sample, notches away from the user
    int x = 0, y = 0;     // stored mouse position, pixels
    int wheel = 0;        // this sample's whole notches
};

InputState input;

int clamp(int64_t v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : static_cast<int>(v)); }

EM_JS(void, page_release_pointer, (), { Module.ztReleasePointer(); });

}  // namespace

// ---------------------------------------------------------------------------------------------
// Events from the page (web/intro.js)
// ---------------------------------------------------------------------------------------------

extern "C" {

EMSCRIPTEN_KEEPALIVE void zt_web_key(int code, int down) {
    if (code <= 0 || code >= KEY_CODES) return;
    input.keys_down[code] = down != 0;
    // A tap shorter than a turn still counts as held at the next sample.
    if (down) input.keys_pressed[code] = true;
}

// Motion while the display is inactive never reaches the stored position.
EMSCRIPTEN_KEEPALIVE void zt_web_motion(int dx, int dy) {
    if (!web_display.active) return;
    input.motion_x += dx;
    input.motion_y += dy;
}

EMSCRIPTEN_KEEPALIVE void zt_web_wheel(float notches) {
    if (web_display.active) input.wheel_sum += notches;
}

EMSCRIPTEN_KEEPALIVE void zt_web_button(int button, int down) {
    if (!web_display.active || button < 1 || button >= MOUSE_BUTTONS) return;
    input.buttons_down[button] = down != 0;
    if (down) input.buttons_pressed[button] = true;
}

// The page went out of view or came back, as the desktop window loses and gains the foreground.
EMSCRIPTEN_KEEPALIVE void zt_web_focus(int gained) {
    if (gained) {
        if (web_display.open) web_display.active = true;
        return;
    }
    web_display.active = false;
    // Keys released while away never arrive: none is held on return.
    std::memset(input.keys_down, 0, sizeof input.keys_down);
    std::memset(input.buttons_down, 0, sizeof input.buttons_down);
    web_input_release_capture();
}

}  // extern "C"

void web_input_release_capture() { page_release_pointer(); }

// ---------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------

int init_mouse() {
    input.mouse_open = true;
    return 1;
}

int init_keyboard() {
    input.keyboard_open = true;
    return 1;
}

int read_keyboard() {
    if (!input.keyboard_open || !web_display.open || !web_display.active) {
        std::memset(input.keys_sampled, 0, sizeof input.keys_sampled);
        std::memset(input.keys_pressed, 0, sizeof input.keys_pressed);
        return 0;
    }
    for (int i = 0; i < KEY_CODES; ++i) input.keys_sampled[i] = input.keys_down[i] || input.keys_pressed[i];
    std::memset(input.keys_pressed, 0, sizeof input.keys_pressed);
    return 1;
}

int key_pressed(int code) { return code >= 0 && code < KEY_CODES && input.keys_sampled[code]; }

int read_mouse() {
    if (!input.mouse_open || !web_display.open || !web_display.active) {
        std::memset(input.buttons_pressed, 0, sizeof input.buttons_pressed);
        input.wheel = 0;
        input.motion_x = input.motion_y = 0;
        input.wheel_sum = 0;
        return 0;
    }
    input.x = clamp(static_cast<int64_t>(input.x) + input.motion_x, 0, SCREEN_WIDTH - 1);
    input.y = clamp(static_cast<int64_t>(input.y) + input.motion_y, 0, SCREEN_HEIGHT - 1);
    input.wheel = static_cast<int>(std::trunc(input.wheel_sum));
    input.motion_x = input.motion_y = 0;
    input.wheel_sum = 0;
    for (int i = 0; i < MOUSE_BUTTONS; ++i)
        input.buttons_sampled[i] = input.buttons_down[i] || input.buttons_pressed[i];
    std::memset(input.buttons_pressed, 0, sizeof input.buttons_pressed);
    return 1;
}

int mouse_x() { return input.x; }
int mouse_y() { return input.y; }
int mouse_wheel() { return input.wheel; }
int mouse_button(int n) { return n >= 1 && n < MOUSE_BUTTONS && input.buttons_sampled[n]; }

void place_mouse(int x, int y) {
    input.x = x;
    input.y = y;
}

void release_mouse() {
    web_input_release_capture();
    input.mouse_open = false;
}

void release_keyboard() {
    input.keyboard_open = false;
    std::memset(input.keys_sampled, 0, sizeof input.keys_sampled);
    std::memset(input.keys_pressed, 0, sizeof input.keys_pressed);
}
