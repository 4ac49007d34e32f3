// The music service on the module mixer: loading, the feeder thread that streams each module, the
// pattern reading and the release.
#include "platform/music_service.h"

#include <libmodplug/modplug.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_read.h"
#include "platform/music_feeder.h"
#include "platform/sound_output.h"

struct MusicSlot {
    ModPlugFile* module;               // the loaded module; null while the number is empty
    SoundStream* stream;               // the module's looping output buffer
    std::atomic<bool> playing;         // set by play_music, cleared by a stop; read by the feeder
    std::atomic<bool> feeder_running;  // set before the feeder starts, cleared by it as its last act
    std::atomic<int> pattern;          // pattern after the last render, 255 once the song has ended
    std::thread feeder;                // the feeder thread, joined when the module stops
    std::mutex feeder_mutex;           // pairs with feeder_wake; guards no data
    std::condition_variable
        feeder_wake;  // cuts the feeder's sleep short on a stop, and the stop's wait at its end
    int next_half;    // feeder's own: half it fills next, 0 (bytes 0 on) or 1
    bool fill_due;    // feeder's own: a fill of next_half waits for its lock
};

struct MusicService {
    bool manual;                     // feeder passes are run by the caller, no threads
    std::mutex mixer_lock;           // the mixer keeps process-wide state: one load or render at once
    MusicSlot slots[MUSIC_NUMBERS];  // one per music number
};

static MusicService music;

// ---------------------------------------------------------------------------------------------
// Internals
// ---------------------------------------------------------------------------------------------

static MusicSlot* music_slot(int n) { return n >= 0 && n < MUSIC_NUMBERS ? &music.slots[n] : nullptr; }

// Renders one half-buffer into dst and publishes the pattern the mixer has reached.
static void music_render(MusicSlot* m, void* dst) {
    int pattern;
    {
        std::lock_guard<std::mutex> hold(music.mixer_lock);
        const int got = ModPlug_Read(m->module, dst, MUSIC_HALF_BYTES);
        // The mixer writes silence after the song's end itself; make sure of it for short reads.
        if (got >= 0 && got < MUSIC_HALF_BYTES)
            std::memset(static_cast<uint8_t*>(dst) + got, 0, static_cast<size_t>(MUSIC_HALF_BYTES - got));
        pattern = ModPlug_GetCurrentPattern(m->module);
    }
    m->pattern.store(pattern, std::memory_order_relaxed);
}

// One pass: decide from the play position whether a fill is due, then try to make it.
static void music_feed(MusicSlot* m) {
    const int p = sound_stream_position(m->stream);
    if (m->next_half == 0 && p > MUSIC_HALF_BYTES) m->fill_due = true;
    if (m->next_half == 1 && p < MUSIC_HALF_BYTES) m->fill_due = true;
    if (!m->fill_due) return;
    const int offset = m->next_half * MUSIC_HALF_BYTES;
    void* dst = sound_stream_lock(m->stream, offset, MUSIC_HALF_BYTES);
    if (!dst) return;  // the output is reading that half: the fill stays due for the next pass
    music_render(m, dst);
    m->next_half ^= 1;
    m->fill_due = false;
    sound_stream_unlock(m->stream, offset, MUSIC_HALF_BYTES);
}

// The feeder thread of one playing module: a pass every 10 ms while the module plays. A stop wakes
// it from its sleep at once, so that stopping costs no more than a render in progress.
static void music_feeder(MusicSlot* m) {
    std::unique_lock<std::mutex> hold(m->feeder_mutex);
    while (m->playing.load(std::memory_order_acquire)) {
        m->feeder_wake.wait_for(hold, std::chrono::milliseconds(MUSIC_PASS_MS),
                                [m] { return !m->playing.load(std::memory_order_acquire); });
        if (!m->playing.load(std::memory_order_acquire)) break;
        hold.unlock();
        music_feed(m);
        hold.lock();
    }
    m->feeder_running.store(false, std::memory_order_release);
    hold.unlock();
    m->feeder_wake.notify_all();
}

// Stops the output at once and waits, looking at least every 10 ms, for the feeder to end.
static void music_stop(MusicSlot* m) {
    if (m->playing.load()) {
        {
            // Cleared under the mutex so that the feeder cannot miss the wake-up.
            std::lock_guard<std::mutex> hold(m->feeder_mutex);
            m->playing.store(false, std::memory_order_release);
        }
        m->feeder_wake.notify_all();
        sound_stream_stop(m->stream);  // rendered sound not yet played is dropped
    }
    {
        std::unique_lock<std::mutex> hold(m->feeder_mutex);
        while (m->feeder_running.load(std::memory_order_acquire))
            m->feeder_wake.wait_for(hold, std::chrono::milliseconds(MUSIC_PASS_MS));
    }
    if (m->feeder.joinable()) m->feeder.join();
}

static void music_release(MusicSlot* m) {
    if (!m->module) return;
    music_stop(m);
    {
        std::lock_guard<std::mutex> hold(music.mixer_lock);
        ModPlug_Unload(m->module);
    }
    sound_stream_release(m->stream);
    m->module = nullptr;
    m->stream = nullptr;
    m->pattern.store(0);
}

// Accepts only an Extended Module, version 1.04, whose header lies inside the data. The loader
// would otherwise try a dozen other formats on it.
bool music_is_extended_module(const uint8_t* data, size_t size) {
    static const char SIGNATURE[] = "Extended Module: ";
    constexpr size_t SIGNATURE_BYTES = sizeof(SIGNATURE) - 1;
    // The mixer's module loader refuses anything shorter, and data it refuses goes on to its
    // other loaders, one of which leaks on signature-bearing data: keep such files away.
    constexpr size_t FILE_MIN = 512;
    constexpr size_t VERSION_AT = 58;    // 16-bit format version, little-endian
    constexpr size_t HEADER_AT = 60;     // 32-bit header size, counted from here
    constexpr uint32_t HEADER_MIN = 20;  // the size field itself up to the tempo fields
    constexpr size_t ORDERS_AT = 64;     // 16-bit counts: orders, restart, channels, patterns, instruments
    if (size < FILE_MIN || std::memcmp(data, SIGNATURE, SIGNATURE_BYTES) != 0) return false;
    if (data[VERSION_AT] != 0x04 || data[VERSION_AT + 1] != 0x01) return false;
    const uint32_t header = data[HEADER_AT] | data[HEADER_AT + 1] << 8 | data[HEADER_AT + 2] << 16 |
                            static_cast<uint32_t>(data[HEADER_AT + 3]) << 24;
    if (header < HEADER_MIN || header > size - HEADER_AT) return false;
    auto count = [&](int field) {
        return data[ORDERS_AT + 2 * field] | data[ORDERS_AT + 2 * field + 1] << 8;
    };
    // The format's own limits: 1 to 256 orders, 1 to 64 channels, 256 patterns, 128 instruments.
    return count(0) >= 1 && count(0) <= 256 && count(2) >= 1 && count(2) <= 64 && count(3) <= 256 &&
           count(4) <= 128;
}

// ---------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------

void setup_music() {
    ModPlug_Settings s;
    ModPlug_GetSettings(&s);
    s.mFlags = MODPLUG_ENABLE_OVERSAMPLING | MODPLUG_ENABLE_NOISE_REDUCTION;
    s.mChannels = 2;
    s.mBits = 16;
    s.mFrequency = SOUND_RATE;
    s.mResamplingMode = MODPLUG_RESAMPLE_LINEAR;
    s.mStereoSeparation = 128;
    s.mMaxMixChannels = 32;
    s.mReverbDepth = 0;
    s.mReverbDelay = 0;
    s.mBassAmount = 0;
    s.mBassRange = 0;
    s.mSurroundDepth = 0;
    s.mSurroundDelay = 0;
    s.mLoopCount = -1;  // a song that jumps back plays for ever
    std::lock_guard<std::mutex> hold(music.mixer_lock);
    ModPlug_SetSettings(&s);
}

int load_music(int n, const char* path) {
    MusicSlot* m = music_slot(n);
    if (!m || !path) return 0;
    std::vector<uint8_t> block;
    const FileRead read = read_whole_file(path, MUSIC_FILE_LIMIT, MUSIC_LOAD_PADDING, block);
    if (read == FILE_READ_FAILED) return 0;  // the number keeps what it held
    music_release(m);
    if (read == FILE_READ_TOO_LARGE) return 0;
    const size_t size = block.size() - MUSIC_LOAD_PADDING;
    ModPlugFile* module = nullptr;
    if (music_is_extended_module(block.data(), size)) {
        std::lock_guard<std::mutex> hold(music.mixer_lock);
        // The padding after size stays inside our block should the loader read past the end.
        module = ModPlug_Load(block.data(), static_cast<int>(size));
    }
    std::vector<uint8_t>().swap(block);  // released before the stream is made
    if (!module) return 0;
    {
        std::lock_guard<std::mutex> hold(music.mixer_lock);
        ModPlug_SetMasterVolume(module, MUSIC_MASTER_VOLUME);
    }
    SoundStream* stream = sound_stream_create(MUSIC_BUFFER_BYTES);
    if (!stream) {
        std::lock_guard<std::mutex> hold(music.mixer_lock);
        ModPlug_Unload(module);
        return 0;
    }
    m->module = module;
    m->stream = stream;
    m->pattern.store(0);
    return 1;
}

int play_music(int n) {
    MusicSlot* m = music_slot(n);
    if (!m || !m->module) return 0;
    music_stop(m);
    m->playing.store(true, std::memory_order_release);
    if (void* first = sound_stream_lock(m->stream, 0, MUSIC_HALF_BYTES)) {
        music_render(m, first);
        sound_stream_unlock(m->stream, 0, MUSIC_HALF_BYTES);
    }
    m->next_half = 1;
    m->fill_due = false;
    sound_stream_set_position(m->stream, 0);
    if (!music.manual) {
        m->feeder_running.store(true, std::memory_order_release);
        try {
            m->feeder = std::thread(music_feeder, m);
        } catch (const std::system_error&) {
            // No feeder: the module stays silent and reads as not playing.
            m->feeder_running.store(false);
            m->playing.store(false);
            return 0;
        }
    }
    sound_stream_play(m->stream);
    return 1;
}

int music_pattern(int n) {
    const MusicSlot* m = music_slot(n);
    if (!m || !m->module || !m->playing.load(std::memory_order_relaxed)) return 0;
    return m->pattern.load(std::memory_order_relaxed);
}

void free_music(int n) {
    if (MusicSlot* m = music_slot(n)) music_release(m);
}

void free_all_music() {
    for (MusicSlot& m : music.slots) music_release(&m);
}

void music_set_manual(bool manual) { music.manual = manual; }

void music_feeder_pass(int n) {
    MusicSlot* m = music_slot(n);
    if (m && m->module && m->playing.load()) music_feed(m);
}

SoundStream* music_stream(int n) {
    const MusicSlot* m = music_slot(n);
    return m ? m->stream : nullptr;
}
