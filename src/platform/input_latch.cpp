// Keyboard and mouse sampling shared by the platform layers, and the input operations that read
// nothing but the last sample.
#include "platform/input_latch.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

// Events gather into the down, pressed, motion and wheel_sum fields, and a sample once a turn
// folds them into what the getters read, then clears the gathered part. Between samples, new
// events therefore leave the getters' answers unchanged; only place_mouse moves the position at
// once. Nothing here locks, so events and samples must not overlap on different threads.
InputLatch input_latch;

namespace {

// In 64 bits: place_mouse stores any position unclamped, and motion is added to it.
int clamp(int64_t v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : static_cast<int>(v)); }

}  // namespace

void input_key(int code, bool down) {
    if (code <= 0 || code >= KEY_CODES) return;
    input_latch.keys_down[code] = down;
    // A tap shorter than a turn still counts as held at the next sample.
    if (down) input_latch.keys_pressed[code] = true;
}

void input_button(int b, bool down) {
    if (b < 1 || b >= MOUSE_BUTTONS) return;
    input_latch.buttons_down[b] = down;
    if (down) input_latch.buttons_pressed[b] = true;
}

void input_motion(int dx, int dy) {
    input_latch.motion_x += dx;
    input_latch.motion_y += dy;
}

void input_wheel(float notches) { input_latch.wheel_sum += notches; }

// The pressed flags stay, so a press gathered earlier still counts at the next live sample.
void input_forget_held() {
    std::memset(input_latch.keys_down, 0, sizeof input_latch.keys_down);
    std::memset(input_latch.buttons_down, 0, sizeof input_latch.buttons_down);
}

// Leaves keys_down alone: a key still held reads as held again at the next live sample.
void input_drop_keys() {
    std::memset(input_latch.keys_sampled, 0, sizeof input_latch.keys_sampled);
    std::memset(input_latch.keys_pressed, 0, sizeof input_latch.keys_pressed);
}

int input_sample_keys(bool live) {
    InputLatch& in = input_latch;
    if (!live) {
        input_drop_keys();
        return 0;
    }
    for (int i = 0; i < KEY_CODES; ++i) in.keys_sampled[i] = in.keys_down[i] || in.keys_pressed[i];
    // Cleared so that a tap counts for one sample only.
    std::memset(in.keys_pressed, 0, sizeof in.keys_pressed);
    return 1;
}

int input_sample_mouse(bool live) {
    InputLatch& in = input_latch;
    if (!live) {
        std::memset(in.buttons_pressed, 0, sizeof in.buttons_pressed);
        in.wheel = 0;
        in.motion_x = in.motion_y = 0;
        in.wheel_sum = 0;
        return 0;
    }
    // Motion past an edge is lost: from x = 5, -20 gives 0, and a later +3 gives 3.
    in.x = clamp(static_cast<int64_t>(in.x) + in.motion_x, 0, SCREEN_WIDTH - 1);
    in.y = clamp(static_cast<int64_t>(in.y) + in.motion_y, 0, SCREEN_HEIGHT - 1);
    // Rounds toward zero, so both directions match: 1.75 gives 1, -1.75 gives -1.
    in.wheel = static_cast<int>(std::trunc(in.wheel_sum));
    in.motion_x = in.motion_y = 0;
    in.wheel_sum = 0;
    for (int i = 0; i < MOUSE_BUTTONS; ++i)
        in.buttons_sampled[i] = in.buttons_down[i] || in.buttons_pressed[i];
    std::memset(in.buttons_pressed, 0, sizeof in.buttons_pressed);
    return 1;
}

int key_pressed(int code) { return code >= 0 && code < KEY_CODES && input_latch.keys_sampled[code]; }

int mouse_x() { return input_latch.x; }
int mouse_y() { return input_latch.y; }
int mouse_wheel() { return input_latch.wheel; }
int mouse_button(int n) { return n >= 1 && n < MOUSE_BUTTONS && input_latch.buttons_sampled[n]; }

// Motion already gathered is kept and added to this position at the next live sample, which also
// clamps it.
void place_mouse(int x, int y) {
    input_latch.x = x;
    input_latch.y = y;
}
