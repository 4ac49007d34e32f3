// Keyboard and mouse: events gathered by present_frame, sampled once a turn by the scene.
#include <cmath>
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"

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
    float wheel_sum = 0;           // wheel motion since the last sample, notches away from the user
    int x = 0, y = 0;              // stored mouse position, pixels
    int wheel = 0;                 // this sample's whole notches
    bool captured = false;         // the mouse was claimed since the display last lost focus
    bool by_place = false;         // X11: motion read from the pointer's place, the pointer never grabbed
    bool place_known = false;      // place_x, place_y hold the pointer's place at the last sample
    int place_x = 0, place_y = 0;  // the pointer's place in the window at the last sample, pixels
};

InputState input;

// SDL's button numbers to ours: 1 left, 2 right, 3 middle, 4 the first side button.
int our_button(Uint8 sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 3;
        case SDL_BUTTON_X1:
            return 4;
        default:
            return 0;
    }
}

// In 64 bits: place_mouse stores any position unclamped, and motion is added to it.
int clamp(int64_t v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : static_cast<int>(v)); }

// Motion from the pointer's place since the last sample. Before it nears an edge of the window (and
// so of the screen, which would stop it) it is moved back to the centre, unseen, so that motion
// never runs out in any direction. Nothing is read or moved while the pointer is not over the
// window, for instance over a switcher the window manager shows.
void follow_pointer() {
    int px = 0, py = 0;
    if (SDL_GetMouseFocus() != display.window || !x11_pointer_place(&px, &py)) {
        input.place_known = false;
        return;
    }
    if (input.place_known) {
        input.motion_x += px - input.place_x;
        input.motion_y += py - input.place_y;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(display.window, &w, &h);
    if (px < w / 8 || px >= w - w / 8 || py < h / 8 || py >= h - h / 8) {
        px = w / 2;
        py = h / 2;
        x11_pointer_move(px, py);
    }
    input.place_x = px;
    input.place_y = py;
    input.place_known = true;
}

}  // namespace

void input_handle_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (const int code = pc_scan_code(e.key.keysym.scancode)) {
                input.keys_down[code] = e.type == SDL_KEYDOWN;
                // A tap shorter than a turn still counts as held at the next sample.
                if (e.type == SDL_KEYDOWN) input.keys_pressed[code] = true;
            }
            break;
        case SDL_MOUSEMOTION:
            // Motion while the display is inactive never reaches the stored position.
            if (display.active && !input.by_place) {
                input.motion_x += e.motion.xrel;
                input.motion_y += e.motion.yrel;
            }
            break;
        case SDL_MOUSEWHEEL:
            if (display.active) {
                const float notches = e.wheel.preciseY;
                input.wheel_sum += e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (display.active) {
                if (const int b = our_button(e.button.button)) {
                    input.buttons_down[b] = e.type == SDL_MOUSEBUTTONDOWN;
                    if (e.type == SDL_MOUSEBUTTONDOWN) input.buttons_pressed[b] = true;
                }
            }
            break;
        default:
            break;
    }
}

void input_release_capture() {
    if (input.captured && !input.by_place) SDL_SetRelativeMouseMode(SDL_FALSE);
    input.captured = false;
    input.place_known = false;
}

int init_mouse() {
    if (input.mouse_open) return 1;
    // The mouse lives in SDL's video subsystem; its reference is held until release_mouse.
    if (!platform_video_init()) return 0;
    input.mouse_open = true;
    return 1;
}

int init_keyboard() {
    if (input.keyboard_open) return 1;
    if (!platform_video_init()) return 0;
    input.keyboard_open = true;
    return 1;
}

int read_keyboard() {
    if (!input.keyboard_open || !display.open || !display.active) {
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
    if (!input.mouse_open || !display.open || !display.active) {
        std::memset(input.buttons_pressed, 0, sizeof input.buttons_pressed);
        input.wheel = 0;
        input.motion_x = input.motion_y = 0;
        input.wheel_sum = 0;
        return 0;
    }
    if (!input.captured) {
        // Relative mode: no system cursor, motion unbounded by the screen's edges. Under X11 it
        // grabs the pointer, and SDL raises its window at every grab, also when the pointer comes
        // back from under a window manager's switcher: alt-tab would bring the intro back on top
        // or keep the focus. There the pointer's place is followed instead, with no grab at all;
        // the cursor stays hidden over the window.
        input.by_place = x11_pointer_available();
        if (!input.by_place) SDL_SetRelativeMouseMode(SDL_TRUE);
        input.captured = true;
        input.place_known = false;
    }
    if (input.by_place) follow_pointer();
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
    input_release_capture();
    if (input.mouse_open) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    input.mouse_open = false;
}

void release_keyboard() {
    if (input.keyboard_open) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    input.keyboard_open = false;
    std::memset(input.keys_sampled, 0, sizeof input.keys_sampled);
    std::memset(input.keys_pressed, 0, sizeof input.keys_pressed);
}
