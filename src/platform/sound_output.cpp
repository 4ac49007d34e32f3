// The audio output on SDL's audio device: looping PCM streams mixed in the device's callback.
#include "platform/sound_output.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "platform/platform_internal.h"

struct SoundStream {
    uint8_t* data;                     // size bytes of 16-bit stereo PCM
    int size;                          // buffer length in bytes
    int half;                          // bytes in each half, size / 2
    std::atomic<int> position;         // byte offset the output plays next, written by the mixer
    std::atomic<bool> playing;         // true while the mixer plays the stream
    std::atomic<bool> half_busy[2];    // a half is claimed by its writer or by the mixer reading it
    std::atomic<bool> half_filled[2];  // a writer unlocked the half since the mixer last played it
    std::atomic<int> underruns;        // halves played short: started unfilled or skipped while held
    int playing_half;                  // mixer's own: half being played, -1 until one is started
    bool playing_half_short;           // mixer's own: the half being played was counted already
};

struct SoundOutput {
    bool ready;                               // init_sound succeeded and release_sound has not run
    std::atomic<bool> manual;                 // no device: only sound_output_advance moves streams
    SDL_AudioDeviceID device;                 // the open device, 0 when none
    std::mutex streams_lock;                  // held by the mixer for one mix and by stream changes
    SoundStream* streams[SOUND_MAX_STREAMS];  // existing streams, null where a slot is free
    std::atomic<int> underruns;               // every stream's underruns since init_sound
};

static SoundOutput sound_output = {};

constexpr int MIX_CHUNK_FRAMES = 1024;     // frames summed in one pass over the streams
constexpr int SOUND_DEVICE_FRAMES = 1024;  // frames the device asks for at a time, about 23 ms

// Counts the half being played as one underrun, once however often it falls short.
static void sound_count_underrun(SoundStream* s) {
    if (s->playing_half_short) return;
    s->playing_half_short = true;
    s->underruns.fetch_add(1, std::memory_order_relaxed);
    sound_output.underruns.fetch_add(1, std::memory_order_relaxed);
}

// Adds frames frames of the stream from its play position to acc and advances the position. A half
// that its writer holds just now is skipped as silence: the output keeps time regardless.
//
// Underruns: starting a half that no writer unlocked since it last played counts one, and so does
// skipping part of one. A half's fill mark is cleared as it starts and again as it ends, so that a
// fill finished while its half played (late) does not pass for the next one; the position is
// published after that, and a writer fills a half only once the position has left it.
static void sound_mix_stream(SoundStream* s, int32_t* acc, int frames) {
    int pos = s->position.load(std::memory_order_relaxed);
    while (frames > 0) {
        const int h = pos / s->half;
        if (s->playing_half != h) {
            s->playing_half = h;
            s->playing_half_short = false;
            if (!s->half_filled[h].exchange(false, std::memory_order_relaxed)) sound_count_underrun(s);
        }
        const int span = std::min(frames * SOUND_FRAME_BYTES, (h + 1) * s->half - pos);
        bool expected = false;
        if (s->half_busy[h].compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            const int16_t* src = reinterpret_cast<const int16_t*>(s->data + pos);
            for (int i = 0; i < span / 2; ++i) acc[i] += src[i];
            s->half_busy[h].store(false, std::memory_order_release);
        } else {
            sound_count_underrun(s);
        }
        acc += span / 2;
        frames -= span / SOUND_FRAME_BYTES;
        pos += span;
        if (pos == (h + 1) * s->half) {
            s->half_filled[h].store(false, std::memory_order_relaxed);
            s->playing_half = -1;
        }
        if (pos == s->size) pos = 0;
    }
    s->position.store(pos, std::memory_order_release);
}

// Mixes frames frames of every playing stream into out (null: mixed and dropped), saturating, and
// writes silence where no stream plays.
static void sound_mix(int16_t* out, int frames) {
    std::lock_guard<std::mutex> hold(sound_output.streams_lock);
    int32_t acc[MIX_CHUNK_FRAMES * 2];
    while (frames > 0) {
        const int n = std::min(frames, MIX_CHUNK_FRAMES);
        std::memset(acc, 0, sizeof(int32_t) * n * 2);
        for (SoundStream* s : sound_output.streams)
            if (s && s->playing.load(std::memory_order_relaxed)) sound_mix_stream(s, acc, n);
        if (out) {
            for (int i = 0; i < n * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
            out += n * 2;
        }
        frames -= n;
    }
}

// SDL hands over a buffer with undefined contents: every byte of it is written here.
static void sound_device_callback(void*, Uint8* stream, int len) {
    if (sound_output.manual.load(std::memory_order_relaxed)) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    sound_mix(reinterpret_cast<int16_t*>(stream), len / SOUND_FRAME_BYTES);
    const int tail = len % SOUND_FRAME_BYTES;
    if (tail) std::memset(stream + len - tail, 0, static_cast<size_t>(tail));
}

int init_sound() {
    if (sound_output.ready) return 1;
    sound_output.underruns.store(0);
    if (sound_output.manual.load()) {
        sound_output.ready = true;
        return 1;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return platform_refused("no sound output");
    SDL_AudioSpec want = {};
    want.freq = SOUND_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = SOUND_DEVICE_FRAMES;
    want.callback = sound_device_callback;
    SDL_AudioSpec have = {};
    // No changes allowed: SDL converts to whatever the device really plays.
    sound_output.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (sound_output.device == 0) {
        platform_refused("no sound output");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    SDL_PauseAudioDevice(sound_output.device, 0);
    sound_output.ready = true;
    return 1;
}

void release_sound() {
    if (!sound_output.ready) return;
    if (sound_output.device) {
        SDL_CloseAudioDevice(sound_output.device);  // returns once the callback has finished
        sound_output.device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard<std::mutex> hold(sound_output.streams_lock);
    for (SoundStream* s : sound_output.streams)
        if (s) s->playing.store(false);
    sound_output.ready = false;
}

SoundStream* sound_stream_create(int bytes) {
    if (!sound_output.ready || bytes <= 0 || bytes % (2 * SOUND_FRAME_BYTES) != 0) return nullptr;
    uint8_t* data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!data) return nullptr;
    std::lock_guard<std::mutex> hold(sound_output.streams_lock);
    for (SoundStream*& slot : sound_output.streams) {
        if (slot) continue;
        slot = new SoundStream{data, bytes, bytes / 2, {0}, {false}, {{false}, {false}}, {{false}, {false}},
                               {0},  -1,    false};
        return slot;
    }
    std::free(data);
    return nullptr;
}

void sound_stream_release(SoundStream* stream) {
    if (!stream) return;
    {
        std::lock_guard<std::mutex> hold(sound_output.streams_lock);
        for (SoundStream*& slot : sound_output.streams)
            if (slot == stream) slot = nullptr;
    }
    std::free(stream->data);
    delete stream;
}

void* sound_stream_lock(SoundStream* stream, int offset, int bytes) {
    const int h = offset / stream->half;
    if (offset < 0 || bytes < 0 || h > 1 || offset + bytes > (h + 1) * stream->half) return nullptr;
    bool expected = false;
    if (!stream->half_busy[h].compare_exchange_strong(expected, true, std::memory_order_acquire))
        return nullptr;
    return stream->data + offset;
}

// The fill mark goes up before the half is handed back: a mixer that finds it can read the half
// or finds it still held, never an unmarked finished fill.
void sound_stream_unlock(SoundStream* stream, int offset, int) {
    const int h = offset / stream->half;
    stream->half_filled[h].store(true, std::memory_order_relaxed);
    stream->half_busy[h].store(false, std::memory_order_release);
}

int sound_stream_position(const SoundStream* stream) {
    return stream->position.load(std::memory_order_acquire);
}

int sound_stream_underruns(const SoundStream* stream) {
    return stream->underruns.load(std::memory_order_relaxed);
}

int sound_output_underruns() { return sound_output.underruns.load(std::memory_order_relaxed); }

// Position, play and stop wait for a mix in progress, so none of them is undone by it. A new
// position starts its half afresh.
void sound_stream_set_position(SoundStream* stream, int offset) {
    std::lock_guard<std::mutex> hold(sound_output.streams_lock);
    offset -= offset % SOUND_FRAME_BYTES;
    stream->position.store(((offset % stream->size) + stream->size) % stream->size);
    stream->playing_half = -1;
}

void sound_stream_play(SoundStream* stream) {
    std::lock_guard<std::mutex> hold(sound_output.streams_lock);
    stream->playing.store(true);
}

void sound_stream_stop(SoundStream* stream) {
    std::lock_guard<std::mutex> hold(sound_output.streams_lock);
    stream->playing.store(false);
}

void sound_output_set_manual(bool manual) { sound_output.manual.store(manual); }

void sound_output_advance(int frames, int16_t* out) {
    if (frames > 0) sound_mix(out, frames);
}
