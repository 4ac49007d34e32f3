// The soundtrack: the module played for the whole run and the beat flash of the clear colour.
#pragma once

// The soundtrack's state, alive for the whole run; touched only by its steps, on the main thread.
struct Soundtrack {
    int last_pattern;     // the reading the last flash was made for (set at start, then by the watch)
    int current_pattern;  // this frame's reading, taken by the watch, tested by the restart
};

extern Soundtrack soundtrack;

void soundtrack_load();     // loads the module; tells the user once when it cannot
void soundtrack_start();    // starts playback and takes the first pattern reading
void soundtrack_watch();    // clears the frame white on a pattern change, night blue otherwise
void soundtrack_restart();  // reloads and restarts the module once the song has ended
