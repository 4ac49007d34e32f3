// The pointer, its mirrored glow and the mountain on the scene clock.
#pragma once

void pointer_start();      // wobble start values, pointer sprite size, mouse at (300, 480)
void mountain_start();     // parks the mountain and starts the scene clock
void scene_clock_check();  // starts a mountain crossing when the clock period has run out
void pointer_update();     // samples the mouse, advances the wobble, places the glow
void mountain_draw();      // draws and moves a crossing mountain
void pointer_draw();       // the rocking pointer
void glow_draw();          // the glow, mirrored through the screen centre
