// The cloud field: 31 clouds drifting left between the letters.
#pragma once

void cloud_start();             // random start places, speeds and sizes of every cloud
void cloud_read_sprite_size();  // the cloud image's natural size, once the sprites are loaded
void cloud_step(int row);       // sizes, draws, moves and maybe respawns one cloud
