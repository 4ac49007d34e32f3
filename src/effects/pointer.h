// The pointer, its mirrored glow and the mountain on the scene clock.
#pragma once

#include <cstdint>

// Everything the pointer, the glow and the mountain keep from one frame to the next.
struct PointerState {
    int32_t pointer_x;              // this frame's pointer x, px: mouse x plus 10 per wheel notch
    int32_t pointer_y;              // this frame's pointer y, px: the mouse y
    float wobble_phase;             // the oscillator's phase, radians, kept between 180 and 359
    float wobble_delta;             // added to the phase every frame, radians; flips at the bounds
    float wobble;                   // sin of the phase before this frame's advance, -1 to 1
    int32_t glow_x;                 // the glow's anchor x, px, before mirroring
    int32_t glow_y;                 // the glow's anchor y, px, before mirroring
    int32_t glow_alpha;             // the glow's transparency, 25 to 255
    float mountain_x;               // the mountain's left edge, px; parked at -256 or below
    int32_t scene_clock_start;      // elapsed_ms reading at which the timer period began, ms
    int32_t scene_clock_limit;      // length of the current timer period, ms
    int32_t pointer_sprite_width;   // the pointer image's natural width, px
    int32_t pointer_sprite_height;  // the pointer image's natural height, px
};

extern PointerState pointer_state;

void pointer_start();      // wobble start values, pointer sprite size, mouse at (300, 480)
void mountain_start();     // parks the mountain and starts the scene clock
void scene_clock_check();  // starts a mountain crossing when the clock period has run out
void pointer_update();     // samples the mouse, advances the wobble, places the glow
void mountain_draw();      // draws and moves a crossing mountain
void pointer_draw();       // the rocking pointer
void glow_draw();          // the glow, mirrored through the screen centre
