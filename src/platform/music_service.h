// The music service: modules rendered by the mixer and streamed to the audio output.
//
// Part of the platform's contract (platform.h includes it): the program links the implementation
// on the module mixer in src/platform, the scene tests link the recording stand-in. Music numbers are small
// integers chosen by the caller. Every operation runs on the frame loop's thread.
#pragma once

// C linkage: the recorder interposes its trace on these names at link time.
extern "C" {

// Sets the process-wide mixer settings once, before the program's own start-up.
void setup_music();

// Reads the whole file and loads it as music number n, ready to play from the start and not
// playing. 0 when the file cannot be read (n keeps what it held), or when the data is refused
// or no output stream can be made (n is then empty).
int load_music(int n, const char* path);
// Starts music n from its current position: renders the first half-buffer, starts its feeder
// thread and the output. 0 when n is empty or the feeder could not be started.
int play_music(int n);
// The pattern the mixer is playing, 255 once the song has ended, 0 when n is empty or not
// playing. Never waits.
int music_pattern(int n);
// Stops music n at once, waits for its feeder to end and releases it. Nothing for an empty n.
void free_music(int n);
// free_music for every number; part of shut-down.
void free_all_music();

}  // extern "C"
