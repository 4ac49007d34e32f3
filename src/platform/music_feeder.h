// The music service's streaming constants and its feeder passes run by hand (recorder, tests).
//
// In manual mode play_music starts no feeder thread: the caller runs each playing module's 10 ms
// pass itself, in step with the audio output's manual mode (platform/sound_output.h), so the mixer
// and the sound heard follow simulated time exactly.
#pragma once

#include <cstddef>
#include <cstdint>

struct SoundStream;

constexpr int MUSIC_NUMBERS = 16;           // music numbers 0 to 15
constexpr int MUSIC_BUFFER_BYTES = 204800;  // looping output buffer of each module
constexpr int MUSIC_HALF_BYTES = 102400;    // one half, 25,600 frames, rendered at once
constexpr int MUSIC_PASS_MS = 10;           // the feeder's sleep between passes
constexpr int MUSIC_MASTER_VOLUME = 512;    // every module's master volume, the top of 1 to 512
constexpr int MUSIC_FILE_LIMIT = 16 << 20;  // larger module files are refused unread, bytes
constexpr int MUSIC_LOAD_PADDING = 8192;    // zero bytes kept after the data handed to the loader

// Whether data looks like a module the mixer's module loader takes (signature, version, header
// and counts within the format's limits, the loader's minimum size). Only such data reaches the
// mixer: its other loaders misbehave on what this one refuses.
bool music_is_extended_module(const uint8_t* data, size_t size);
// Manual mode on or off; set it while no music plays.
void music_set_manual(bool manual);
// One feeder pass of music n without its sleep: fills the half that is due if its lock succeeds.
// Does nothing while n is empty or not playing.
void music_feeder_pass(int n);
// The output stream of music n, null while n is empty.
SoundStream* music_stream(int n);
