// The cloud field: 31 clouds drifting left between the letters.
#pragma once

#include "scene.h"

// The cloud field's whole state; touched only by its steps, on the main thread.
struct CloudField {
    SlotTable cloud_slots;    // per row: unused, x, y, speed, width %, height %, unused (pixels, px/frame)
    int cloud_sprite_width;   // natural width of the cloud image, pixels
    int cloud_sprite_height;  // natural height of the cloud image, pixels
};

extern CloudField clouds;

void cloud_start();             // random start places, speeds and sizes of every cloud
void cloud_read_sprite_size();  // the cloud image's natural size, once the sprites are loaded
void cloud_step(int row);       // sizes, draws, moves and maybe respawns one cloud
