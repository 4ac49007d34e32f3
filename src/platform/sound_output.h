// The audio output's stream interface inside the platform layer: looping PCM buffers played together.
//
// Every stream is SOUND_RATE frames a second, 16-bit signed, interleaved stereo (4 bytes a frame) and loops
// over its whole buffer while it plays. The output mixes every playing stream and advances each one's play
// position; bytes no stream covers are silence. Streams are made and released on one thread (the
// frame loop's); a stream's lock, unlock and position may be used from one more thread (its feeder).
//
// Manual mode runs the output without a device: nothing plays by itself, and the caller advances
// every stream by a number of frames and receives the mixed sound. The recorder uses it to keep the
// sound in step with simulated time.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr int SOUND_FRAME_BYTES = 4;   // two 16-bit samples
constexpr int SOUND_MAX_STREAMS = 16;  // streams that can exist at once

struct SoundStream;

// A silent, stopped stream of bytes bytes (a positive multiple of 8: two halves of whole frames) at
// play position 0. Null when the output was not initialised, the size is wrong, no memory is left or
// SOUND_MAX_STREAMS streams exist.
SoundStream* sound_stream_create(int bytes);
// Stops the stream and frees it. Once this returns the output no longer touches its buffer.
void sound_stream_release(SoundStream* stream);

// Claims bytes bytes at offset (which must lie in one half of the buffer) for writing and returns a
// pointer to them, or null when the output is reading that half just now; try again later.
void* sound_stream_lock(SoundStream* stream, int offset, int bytes);
// Hands a claimed region back to the output.
void sound_stream_unlock(SoundStream* stream, int offset, int bytes);

// The byte offset the output plays next, 0 to size - 1; a multiple of SOUND_FRAME_BYTES.
int sound_stream_position(const SoundStream* stream);
// Halves of the stream that played short since it was made: each start of a half that no writer has
// unlocked since the output last played it, and each half of which part was skipped as silence
// because its writer held it; at most one count for each time a half plays. Any thread.
int sound_stream_underruns(const SoundStream* stream);
// Underruns of every stream since init_sound, released streams included. Any thread.
int sound_output_underruns();
// Moves the play position (rounded down to a whole frame, wrapped into the buffer).
void sound_stream_set_position(SoundStream* stream, int offset);
// Starts the stream playing in a loop over its whole buffer from its play position.
void sound_stream_play(SoundStream* stream);
// Stops the stream at once; its play position stays where it was.
void sound_stream_stop(SoundStream* stream);

// Manual mode on or off. On: init_sound opens no device, and an open device plays silence and
// advances nothing; only sound_output_advance moves the streams. Set it before init_sound.
void sound_output_set_manual(bool manual);
// Manual mode: mixes the next frames frames of every playing stream into out (frames * 2 samples,
// left then right; null to drop them) and advances their play positions.
void sound_output_advance(int frames, int16_t* out);
