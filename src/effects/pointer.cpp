// The pointer rocking on the mouse position, its mirrored glow and the mountain on the scene clock.
#include "effects/pointer.h"

#include <cmath>
#include <cstdlib>

#include "platform/platform.h"
#include "scene.h"

namespace {

constexpr float WOBBLE_START_PHASE = 180.0f;  // radians; the phase swings between 180 and 359
constexpr float WOBBLE_START_DELTA = 0.1f;    // radians per frame
constexpr float WOBBLE_PHASE_LOW = 180.0f;    // the delta flips once the phase drops below this
constexpr float WOBBLE_PHASE_HIGH = 359.0f;   // ... or climbs above this
constexpr float POINTER_TILT = 2.0f;          // degrees of rotation at full wobble
constexpr float POINTER_BOB = 10.0f;          // px of vertical bob at full wobble
constexpr float GLOW_SWAY = 50.0f;            // px of diagonal glow sway at full wobble
constexpr int GLOW_ALPHA_MIN = 25;            // the glow never fades out entirely
constexpr int GLOW_ALPHA_MAX = 255;
constexpr int WHEEL_SHIFT = 10;       // px sideways per wheel notch, for one frame
constexpr int POINTER_START_X = 300;  // where the mouse starts
constexpr int POINTER_START_Y = 480;
constexpr int CENTRE_X = SCREEN_WIDTH / 2;  // where the middle button pins the mouse
constexpr int CENTRE_Y = SCREEN_HEIGHT / 2;
constexpr int MIDDLE_BUTTON = 3;
constexpr float MOUNTAIN_PARKED_X = -256.0f;      // at or left of this the mountain is not drawn
constexpr float MOUNTAIN_ENTRY_X = SCREEN_WIDTH;  // where a crossing starts: the right edge
constexpr float MOUNTAIN_STEP = 0.5f;             // px left per drawn frame
constexpr int MOUNTAIN_Y = 536;                   // the mountain's top edge
constexpr int32_t FIRST_CROSSING_MS = 30000;      // from the end of start-up to the first crossing
constexpr int32_t CROSSING_PERIOD_MS = 90000;     // from one crossing's start to the next

// The clock as a signed 32-bit count; differences of such readings are taken modulo 2^32.
int32_t clock_now() { return static_cast<int32_t>(elapsed_ms()); }

}  // namespace

PointerState pointer_state = {
    .pointer_x = 0,
    .pointer_y = 0,
    .wobble_phase = WOBBLE_START_PHASE,
    .wobble_delta = WOBBLE_START_DELTA,
    .wobble = 0.0f,
    .glow_x = 0,
    .glow_y = 0,
    .glow_alpha = GLOW_ALPHA_MAX,
    .mountain_x = MOUNTAIN_PARKED_X,
    .scene_clock_start = 0,
    .scene_clock_limit = FIRST_CROSSING_MS,
    .pointer_sprite_width = 0,
    .pointer_sprite_height = 0,
};

void pointer_start() {
    PointerState& p = pointer_state;
    p.wobble_phase = WOBBLE_START_PHASE;
    p.wobble_delta = WOBBLE_START_DELTA;
    p.glow_alpha = GLOW_ALPHA_MAX;
    p.pointer_sprite_width = sprite_width(SPRITE_POINTER);
    p.pointer_sprite_height = sprite_height(SPRITE_POINTER);
    place_mouse(POINTER_START_X, POINTER_START_Y);
}

void mountain_start() {
    PointerState& p = pointer_state;
    p.mountain_x = MOUNTAIN_PARKED_X;
    p.scene_clock_start = clock_now();
    p.scene_clock_limit = FIRST_CROSSING_MS;
}

void scene_clock_check() {
    PointerState& p = pointer_state;
    // Unsigned subtraction wraps instead of overflowing, so a wrap of the clock changes nothing.
    const int32_t elapsed =
        static_cast<int32_t>(static_cast<uint32_t>(clock_now()) - static_cast<uint32_t>(p.scene_clock_start));
    if (elapsed > p.scene_clock_limit) {
        p.scene_clock_start = clock_now();
        p.mountain_x = MOUNTAIN_ENTRY_X;  // a trigger mid-crossing starts the crossing over
        p.scene_clock_limit = CROSSING_PERIOD_MS;
    }
}

void pointer_update() {
    PointerState& p = pointer_state;
    read_mouse();
    p.pointer_x = mouse_x();
    p.pointer_y = mouse_y();

    p.wobble = std::sin(p.wobble_phase);
    p.wobble_phase += p.wobble_delta;
    if (p.wobble_phase > WOBBLE_PHASE_HIGH || p.wobble_phase < WOBBLE_PHASE_LOW)
        p.wobble_delta = -p.wobble_delta;

    p.pointer_x += mouse_wheel() * WHEEL_SHIFT;  // this frame only: the stored mouse x stays
    // Takes effect at the next sample; this frame keeps the position just read.
    if (mouse_button(MIDDLE_BUTTON)) place_mouse(CENTRE_X, CENTRE_Y);

    p.glow_x = round_even(p.wobble * GLOW_SWAY + static_cast<float>(p.pointer_x));
    p.glow_y = round_even(p.wobble * GLOW_SWAY + static_cast<float>(p.pointer_y));

    // Faint near the centre, opaque from about 23 px away.
    const float dx = static_cast<float>(std::abs(CENTRE_X - p.pointer_x));
    const float dy = static_cast<float>(std::abs(CENTRE_Y - p.pointer_y));
    int alpha = round_even((dx * dx + dy * dy) / 2.0f);
    if (alpha > GLOW_ALPHA_MAX)
        alpha = GLOW_ALPHA_MAX;
    else if (alpha < GLOW_ALPHA_MIN)
        alpha = GLOW_ALPHA_MIN;
    p.glow_alpha = alpha;
}

void mountain_draw() {
    PointerState& p = pointer_state;
    if (p.mountain_x > MOUNTAIN_PARKED_X) {
        draw_quad(SPRITE_MOUNTAIN, round_even(p.mountain_x), MOUNTAIN_Y, 255);
        p.mountain_x -= MOUNTAIN_STEP;
    }
}

void pointer_draw() {
    const PointerState& p = pointer_state;
    rotate_quad(SPRITE_POINTER, p.wobble * POINTER_TILT, ROTATE_ABSOLUTE);
    size_quad(SPRITE_POINTER, p.pointer_sprite_width, p.pointer_sprite_height);
    // The halvings are whole-pixel (truncating) before the bob is added in float.
    const int x = p.pointer_x - p.pointer_sprite_width / 2;
    const int y =
        round_even(p.wobble * POINTER_BOB + static_cast<float>(p.pointer_y - p.pointer_sprite_height / 2));
    draw_quad(SPRITE_POINTER, x, y, 255);
}

void glow_draw() {
    const PointerState& p = pointer_state;
    draw_quad(SPRITE_GLOW, SCREEN_WIDTH - p.glow_x, SCREEN_HEIGHT - p.glow_y, p.glow_alpha);
}
