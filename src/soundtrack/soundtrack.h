// The soundtrack: the module played for the whole run and the beat flash of the clear colour.
#pragma once

void soundtrack_load();     // loads the module; tells the user once when it cannot
void soundtrack_start();    // starts playback and takes the first pattern reading
void soundtrack_watch();    // clears the frame white on a pattern change, night blue otherwise
void soundtrack_restart();  // reloads and restarts the module once the song has ended
