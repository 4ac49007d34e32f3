// The music service on the real mixer: pattern readings, the song's end and restart, looping
// songs, refused and corrupted files, the lock retry, and the feeder threads on SDL's device.
#include <libmodplug/modplug.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "sound_fixture.h"

namespace {

// Runs in manual mode, where no feeder thread exists and simulate() moves the time. TearDown frees
// the modules but leaves the output open; the next use_output releases it.
class MusicManual : public ::testing::Test {
   protected:
    void SetUp() override { use_output(true); }
    void TearDown() override { free_all_music(); }
    TempDir dir;
};

// Runs on SDL's device with real feeder threads, so time passes by the clock. The modules are
// freed before the output closes.
class MusicOnDevice : public ::testing::Test {
   protected:
    void SetUp() override { use_output(false); }
    void TearDown() override {
        free_all_music();
        release_sound();
    }
    TempDir dir;
};

// Every step's reading of a module played from its start until its song has ended (or steps ran).
std::vector<int> play_to_end(int steps, int* end_step) {
    std::vector<int> readings = {music_pattern(0)};
    *end_step = -1;
    // Stops at the first 255, so end_step is the number of 10 ms passes up to the song's end, 650
    // meaning 6.5 s. It stays -1 when the steps run out first.
    for (int i = 0; i < steps && *end_step < 0; ++i) {
        readings.push_back(simulate(0, 1).back());
        if (readings.back() == 255) *end_step = i + 1;
    }
    return readings;
}

bool silent(const std::vector<int16_t>& pcm, size_t from, size_t to) {
    return std::all_of(pcm.begin() + from, pcm.begin() + to, [](int16_t s) { return s == 0; });
}

}  // namespace

TEST(MusicSettings, TheMixerRunsWithTheIntrosSettings) {
    setup_music();
    ModPlug_Settings s;
    ModPlug_GetSettings(&s);
    EXPECT_EQ(s.mFrequency, 44100);
    EXPECT_EQ(s.mBits, 16);
    EXPECT_EQ(s.mChannels, 2);
    EXPECT_EQ(s.mResamplingMode, MODPLUG_RESAMPLE_LINEAR);
    EXPECT_EQ(s.mFlags, 3);
    EXPECT_EQ(
        s.mReverbDepth | s.mReverbDelay | s.mBassAmount | s.mBassRange | s.mSurroundDepth | s.mSurroundDelay,
        0);
    EXPECT_EQ(s.mLoopCount, -1);
    EXPECT_EQ(s.mStereoSeparation, 128);
    EXPECT_EQ(s.mMaxMixChannels, 32);
}

TEST_F(MusicManual, ReadsEachPatternOnceAndTheSamePatternTwiceAsOne) {
    XmFixtureShape shape;  // 16 rows at tempo 6, 125 BPM: 1.92 s a pattern
    shape.orders = {0, 1, 1, 2};
    ASSERT_NE(load_music(0, dir.write("song.xm", fixture_bytes(shape)).c_str()), 0);
    EXPECT_EQ(music_pattern(0), 0) << "loaded, not playing";
    ASSERT_NE(play_music(0), 0);
    int end_step;
    const std::vector<int> readings = play_to_end(1200, &end_step);
    EXPECT_EQ(changes(readings), (std::vector<int>{0, 1, 2, 255}));
    // Four order entries last 7.68 s; the mixer runs 0.58 to 1.16 s ahead of the sound heard.
    EXPECT_GE(end_step, 650);
    // 768 steps less 116 or less 58 put the end between steps 652 and 710; the bounds leave two
    // steps of slack on either side.
    EXPECT_LE(end_step, 712);
}

TEST_F(MusicManual, TheEndReadsAs255UntilFreedAndARestartPlaysFromTheStart) {
    const std::string song = dir.write("song.xm", fixture_bytes({}));
    ASSERT_NE(load_music(0, song.c_str()), 0);
    ASSERT_NE(play_music(0), 0);
    int end_step;
    play_to_end(1200, &end_step);
    ASSERT_GT(end_step, 0);
    // The output goes on; once what was rendered is heard and the fade is over, it is silence.
    std::vector<int16_t> heard;
    // 1.5 s is longer than the 1.16 s buffer, so all that was rendered before the end has been
    // played by the last step.
    const std::vector<int> after = simulate(0, 150, &heard);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int r) { return r == 255; }));
    EXPECT_TRUE(silent(heard, heard.size() - 20 * SIM_STEP_FRAMES * 2, heard.size()));

    free_music(0);
    EXPECT_EQ(music_pattern(0), 0);
    ASSERT_NE(load_music(0, song.c_str()), 0);
    ASSERT_NE(play_music(0), 0);
    EXPECT_EQ(music_pattern(0), 0);
    // simulate() appends, and the old song's tail left in heard could satisfy the check below
    // without any restart.
    heard.clear();
    simulate(0, 20, &heard);
    EXPECT_FALSE(silent(heard, 0, heard.size())) << "the first notes are heard at once";
    int again;
    // The 20 steps above, even with up to 1.16 s rendered ahead, stay inside the 1.92 s of pattern
    // 0, so the readings still begin with 0.
    EXPECT_EQ(changes(play_to_end(1200, &again)), (std::vector<int>{0, 1, 2, 255}));
}

TEST_F(MusicManual, ASongThatJumpsBackNeverEnds) {
    XmFixtureShape shape;
    shape.jump_to = 0;
    ASSERT_NE(load_music(0, dir.write("loop.xm", fixture_bytes(shape)).c_str()), 0);
    ASSERT_NE(play_music(0), 0);
    // 1800 steps are 18 s. One round is 3 x 1.92 = 5.76 s, so this covers three rounds (17.28 s)
    // and the start of a fourth.
    const std::vector<int> readings = simulate(0, 1800);  // three times round the song
    EXPECT_EQ(std::count(readings.begin(), readings.end(), 255), 0);
    const std::vector<int> seen = changes(readings);
    ASSERT_GE(seen.size(), 9u);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<int>(i % 3)) << i;
}

TEST_F(MusicManual, ABusyHalfIsFilledAtTheNextPass) {
    ASSERT_NE(load_music(0, dir.write("song.xm", fixture_bytes({})).c_str()), 0);
    ASSERT_NE(play_music(0), 0);
    SoundStream* stream = music_stream(0);
    // Must not be called while the half is held: the lock would return null and the samples are
    // read through it. Half the byte count is the number of 16-bit samples.
    const auto second_half_silent = [&] {
        void* half = sound_stream_lock(stream, MUSIC_HALF_BYTES, MUSIC_HALF_BYTES);
        const int16_t* s = static_cast<const int16_t*>(half);
        const bool zero = std::all_of(s, s + MUSIC_HALF_BYTES / 2, [](int16_t v) { return v == 0; });
        sound_stream_unlock(stream, MUSIC_HALF_BYTES, MUSIC_HALF_BYTES);
        return zero;
    };
    // At the start of play only the first half has been rendered. The second has to be zero here,
    // or the later checks would say nothing about the feeder.
    ASSERT_TRUE(second_half_silent());
    // While the test holds this lock the feeder cannot get its own on the same half, so the three
    // passes below leave it unwritten.
    ASSERT_NE(sound_stream_lock(stream, MUSIC_HALF_BYTES, MUSIC_HALF_BYTES), nullptr);  // held
    simulate(0, 3);
    sound_stream_unlock(stream, MUSIC_HALF_BYTES, MUSIC_HALF_BYTES);
    EXPECT_TRUE(second_half_silent()) << "no fill while the half is held";
    // One pass is enough: a fill that could not get its lock is tried again at the next pass,
    // without waiting for the play position to come round.
    simulate(0, 1);
    EXPECT_FALSE(second_half_silent()) << "the fill stayed due";
}

TEST_F(MusicManual, AFileThatCannotBeReadLeavesTheNumberAsItWas) {
    const std::string song = dir.write("song.xm", fixture_bytes({}));
    ASSERT_NE(load_music(0, song.c_str()), 0);
    std::filesystem::create_directory(dir.path / "folder.xm");
    for (const std::string& path : {(dir.path / "missing.xm").string(), (dir.path / "folder.xm").string()}) {
        EXPECT_EQ(load_music(0, path.c_str()), 0) << path;
        EXPECT_NE(music_stream(0), nullptr) << path;
    }
    // The module loaded first is still there to play, unlike after a file that is read and then
    // refused, which empties the number.
    EXPECT_NE(play_music(0), 0);
    EXPECT_EQ(load_music(MUSIC_NUMBERS, song.c_str()), 0);
    EXPECT_EQ(play_music(-1), 0);
}

// The check that keeps data away from the mixer, on its own: each limit of the format and of the
// loader at its value and one past it. (The mixer refuses some of these itself, which would hide
// a loose check.)
TEST(ModuleCheck, EachLimitHoldsAtItsValueAndRefusesOnePast) {
    std::vector<uint8_t> good = fixture_bytes({});
    good.resize(std::max<size_t>(good.size(), 600));
    // Takes the data by value, so each case edits its own copy of good. The low byte goes first:
    // 257 is stored as 01 01 and 256 as 00 01.
    auto set16 = [](std::vector<uint8_t> d, size_t at, int v) {
        d[at] = static_cast<uint8_t>(v);
        d[at + 1] = static_cast<uint8_t>(v >> 8);
        return d;
    };
    // Writes the low 16 bits, then the high ones. 0x10014 becomes 14 00 01 00, so a check that
    // read just two bytes would see 20 and accept it.
    auto set32 = [&](std::vector<uint8_t> d, size_t at, uint32_t v) {
        return set16(set16(d, at, static_cast<int>(v & 0xFFFF)), at + 2, static_cast<int>(v >> 16));
    };
    const size_t size = good.size();
    // size is kept apart from data so that a row can hand over fewer bytes than it holds. The
    // header size at offset 60 counts from that offset: in 600 bytes, 540 reaches the very end and
    // is accepted, 541 is refused.
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        size_t size;  // bytes handed to the check
        bool accepted;
    } cases[] = {
        {"as written", good, size, true},
        {"512 bytes, the loader's minimum", good, 512, true},
        {"511 bytes", good, 511, false},
        {"1 order", set16(good, 64, 1), size, true},
        {"0 orders", set16(good, 64, 0), size, false},
        {"256 orders", set16(good, 64, 256), size, true},
        {"257 orders", set16(good, 64, 257), size, false},
        {"1 channel", set16(good, 68, 1), size, true},
        {"0 channels", set16(good, 68, 0), size, false},
        {"64 channels", set16(good, 68, 64), size, true},
        {"65 channels", set16(good, 68, 65), size, false},
        {"256 patterns", set16(good, 70, 256), size, true},
        {"257 patterns", set16(good, 70, 257), size, false},
        {"128 instruments", set16(good, 72, 128), size, true},
        {"129 instruments", set16(good, 72, 129), size, false},
        {"header of 20 bytes", set32(good, 60, 20), size, true},
        {"header of 19 bytes", set32(good, 60, 19), size, false},
        {"header up to the end", set32(good, 60, static_cast<uint32_t>(size - 60)), size, true},
        {"header one past the end", set32(good, 60, static_cast<uint32_t>(size - 59)), size, false},
        {"header of 20 + 64 KiB", set32(good, 60, 0x10014), size, false},  // every byte of the size counts
        {"header of 20 + 16 MiB", set32(good, 60, 0x1000014), size, false},
        {"version 1.04", set16(good, 58, 0x0104), size, true},
        {"version 1.05", set16(good, 58, 0x0105), size, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(music_is_extended_module(c.data.data(), c.size), c.accepted) << c.what;
}

TEST_F(MusicManual, RefusedDataEmptiesTheNumber) {
    const std::vector<uint8_t> good = fixture_bytes({});
    std::vector<uint8_t> garbage(4000);
    std::mt19937 random(7);
    for (auto& b : garbage) b = static_cast<uint8_t>(random());
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + at);
        return out;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 70)},
        {"truncated patterns", std::vector<uint8_t>(good.begin(), good.begin() + 400)},
        {"garbage", garbage},
        {"wrong signature",
         with(0, {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ', 'M', 'o', 'd', 'u', 'l', 'x'})},
        {"version 1.03", with(58, {0x03, 0x01})},
        {"header past the end", with(60, {0xFF, 0xFF, 0x00, 0x00})},
        {"header too small", with(60, {0x04, 0x00, 0x00, 0x00})},
        {"no channels, which the mixer refuses", with(68, {0x00, 0x00})},
        {"shorter than the mixer's 512-byte minimum", std::vector<uint8_t>(good.begin(), good.begin() + 133)},
        {"no orders", with(64, {0x00, 0x00})},
        {"too many channels", with(68, {65, 0x00})},
        {"too many instruments", with(72, {129, 0x00})},
    };
    for (const auto& c : cases) {
        const std::string song = dir.write("good.xm", good);
        // Each round first loads and starts a good module, so that the refusal has a playing song
        // to remove; with an empty number the checks below would hold anyway.
        ASSERT_NE(load_music(0, song.c_str()), 0);
        ASSERT_NE(play_music(0), 0);
        EXPECT_EQ(load_music(0, dir.write("bad.xm", c.bytes).c_str()), 0) << c.what;
        EXPECT_EQ(music_stream(0), nullptr) << c.what;
        EXPECT_EQ(play_music(0), 0) << c.what;
        EXPECT_EQ(music_pattern(0), 0) << c.what;
    }
}

TEST_F(MusicManual, AFileOverTheSizeLimitIsRefusedUnread) {
    const std::string big = (dir.path / "big.xm").string();
    std::vector<uint8_t> bytes = fixture_bytes({});
    dir.write("big.xm", bytes);
    std::filesystem::resize_file(big, MUSIC_FILE_LIMIT + 1);  // sparse: nothing is written
    EXPECT_EQ(load_music(0, big.c_str()), 0);
    // The limit itself is allowed, one byte more is not. The zeros that fill the file up to the
    // limit do not stop the module from loading.
    std::filesystem::resize_file(big, MUSIC_FILE_LIMIT);
    EXPECT_NE(load_music(0, big.c_str()), 0) << "a file of exactly the limit is read";
    std::filesystem::resize_file(big, bytes.size() + 1000);
    EXPECT_NE(load_music(0, big.c_str()), 0) << "the same module with a short tail loads";
}

TEST_F(MusicManual, BackslashesInThePathSeparateFolders) {
    std::filesystem::create_directory(dir.path / "fonts");
    dir.write("fonts/song.xm", fixture_bytes({}));
    // On Linux a backslash is an ordinary character in a file name, so the file is found only if
    // the loader treats both as folder separators.
    const std::string path = dir.path.string() + "\\fonts\\song.xm";
    EXPECT_NE(load_music(0, path.c_str()), 0);
}

TEST_F(MusicManual, CorruptedModulesNeverCrash) {
    XmFixtureShape shape;
    shape.orders = {0, 1, 2, 1};
    const std::vector<uint8_t> good = fixture_bytes(shape);
    std::mt19937 random(1234);
    int loaded = 0;
    for (int i = 0; i < 240; ++i) {
        std::vector<uint8_t> bad = good;
        if (i < 80) {
            // The length grows with i: for a file of 1,680 bytes, i = 0 leaves 80, i = 40 leaves
            // 880 and i = 79 leaves 1,660.
            bad.resize(80 + (good.size() - 80) * i / 80);  // cut anywhere after the checked header
        } else {
            // Overwrites 1 to 16 bytes from offset 60 on, so the signature and version stay valid
            // and the damage can get past those checks. A byte may be hit twice or get its old
            // value.
            const int flips = 1 + static_cast<int>(random() % 16);
            for (int f = 0; f < flips; ++f)
                bad[60 + random() % (bad.size() - 60)] = static_cast<uint8_t>(random());
        }
        if (load_music(0, dir.write("bad.xm", bad).c_str())) {
            ++loaded;
            play_music(0);
            // 1.2 s is longer than the 1.16 s buffer, so the damaged module is also rendered by
            // later passes and not just at the start.
            simulate(0, 120);
            free_music(0);
        }
    }
    EXPECT_GT(loaded, 0) << "some corruptions leave a playable module";
}

TEST_F(MusicManual, WithoutAnOutputNoStreamCanBeMade) {
    const std::string song = dir.write("song.xm", fixture_bytes({}));
    ASSERT_NE(load_music(0, song.c_str()), 0);
    // The output closes under a loaded module. The next load then fails for want of a stream and
    // leaves number 0 empty, so the earlier module is gone as well.
    release_sound();
    EXPECT_EQ(load_music(0, song.c_str()), 0);
    EXPECT_EQ(music_stream(0), nullptr);
    EXPECT_EQ(play_music(0), 0);
}

TEST_F(MusicOnDevice, TheFeederStreamsWhileTheDevicePlaysAndEndsWhenFreed) {
    // Counted after the fixture opened the output, so any threads of the output are in the base
    // and the one extra thread is the feeder.
    const int before = thread_count();
    ASSERT_NE(load_music(0, dir.write("song.xm", fixture_bytes({})).c_str()), 0);
    ASSERT_NE(play_music(0), 0);
    EXPECT_EQ(thread_count_settled(before + 1), before + 1);
    SoundStream* stream = music_stream(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sound_stream_position(stream) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(sound_stream_position(stream), 0) << "the device plays the stream";
    EXPECT_EQ(music_pattern(0), 0);
    free_music(0);
    EXPECT_EQ(thread_count_settled(before), before);
    EXPECT_EQ(music_pattern(0), 0);
}

// SDL's dummy device consumes the stream in real time: over three seconds, about five halves of
// the buffer, the feeder thread must have every half filled before the device reaches it.
TEST_F(MusicOnDevice, TheFeederKeepsAheadOfTheDeviceInRealTime) {
    ASSERT_NE(load_music(0, dir.write("song.xm", fixture_bytes({})).c_str()), 0);  // 5.76 s
    ASSERT_NE(play_music(0), 0);
    SoundStream* stream = music_stream(0);
    int wraps = 0;
    int last = sound_stream_position(stream);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int now = sound_stream_position(stream);
        // The position falls when play passes the end of the buffer. Sampling about every 5 ms is
        // fine enough to see each 1.16 s round.
        if (now < last) ++wraps;
        last = now;
    }
    EXPECT_GE(wraps, 2) << "the device played the 1.16 s buffer round at least twice";
    EXPECT_EQ(sound_stream_underruns(stream), 0);
    EXPECT_EQ(sound_output_underruns(), 0);
}

TEST_F(MusicOnDevice, TwoHundredRestartsLeaveNoThreadAndNoMemoryBehind) {
    const std::string song = dir.write("song.xm", fixture_bytes({}));
    const auto restart = [&] {
        free_music(0);
        ASSERT_NE(load_music(0, song.c_str()), 0);
        ASSERT_NE(play_music(0), 0);
    };
    // Two rounds before the baseline let one-time allocations happen and leave one song playing,
    // the same state as after the loop.
    restart();
    restart();
    const int threads = thread_count();
    const size_t heap = mallinfo2().uordblks;
    for (int i = 0; i < 200; ++i) restart();
    EXPECT_EQ(thread_count_settled(threads), threads);
    // 64 KiB over 200 rounds allows about 327 bytes each; a leak of 328 bytes a round would add
    // 65,600 and exceed it.
    EXPECT_LE(mallinfo2().uordblks, heap + 64 * 1024) << "one output buffer alone is 200 KiB";
    free_all_music();
    // The baseline includes the playing song's feeder, so freeing everything leaves one thread
    // fewer.
    EXPECT_EQ(thread_count_settled(threads - 1), threads - 1);
}
