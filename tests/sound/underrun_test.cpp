// The audio output's underrun count in manual mode: none for a stream fed every 10 ms across its
// song's ends and restarts, one per half played unrefilled, one per half skipped while held.
#include <algorithm>

#include "sound_fixture.h"

namespace {

constexpr int HALF_FRAMES = MUSIC_HALF_BYTES / SOUND_FRAME_BYTES;  // 25,600

class Underruns : public ::testing::Test {
   protected:
    void SetUp() override { use_output(true); }
    void TearDown() override {
        free_all_music();
        for (SoundStream* s : made) sound_stream_release(s);
    }
    // A stream of 800 bytes: two halves of 100 frames, silent and never written.
    SoundStream* small_stream() {
        SoundStream* s = sound_stream_create(800);
        made.push_back(s);
        return s;
    }
    std::vector<SoundStream*> made;
    TempDir dir;
};

// Writes value into every sample of one half of a small stream, as a writer does.
void fill(SoundStream* s, int half, int16_t value) {
    auto* p = static_cast<int16_t*>(sound_stream_lock(s, half * 400, 400));
    ASSERT_NE(p, nullptr);
    std::fill(p, p + 200, value);
    sound_stream_unlock(s, half * 400, 400);
}

std::vector<int16_t> advance(int frames) {
    std::vector<int16_t> out(frames * 2);
    sound_output_advance(frames, out.data());
    return out;
}

}  // namespace

TEST_F(Underruns, NoneWhileTheFeederPassesEvery10MsAcrossEndsAndRestarts) {
    const std::string song = dir.write("song.xm", fixture_bytes({}));  // 5.76 s
    ASSERT_NE(load_music(0, song.c_str()), 0);
    ASSERT_NE(play_music(0), 0);
    int restarts = 0;
    for (int step = 0; step < 4000; ++step) {  // 40 s of sound
        if (simulate(0, 1).back() == 255) {
            EXPECT_EQ(sound_stream_underruns(music_stream(0)), 0) << "step " << step;
            free_music(0);
            ASSERT_NE(load_music(0, song.c_str()), 0);
            ASSERT_NE(play_music(0), 0);
            ++restarts;
        }
    }
    EXPECT_GE(restarts, 4);
    EXPECT_EQ(sound_stream_underruns(music_stream(0)), 0);
    EXPECT_EQ(sound_output_underruns(), 0);
}

TEST_F(Underruns, WithheldPassesCountEachHalfPlayedUnrefilledUntilThePassesResume) {
    ASSERT_NE(load_music(0, dir.write("song.xm", fixture_bytes({})).c_str()), 0);
    ASSERT_NE(play_music(0), 0);
    const struct {
        int frames;   // output advanced by this many frames
        bool passes;  // with a feeder pass every 10 ms, else none
        int count;    // underruns afterwards
        const char* what;
    } script[] = {
        {HALF_FRAMES - 1, false, 0, "the first half was rendered before playing"},
        {2, false, 1, "the second half starts never filled"},
        {HALF_FRAMES, false, 2, "the first half starts again, played already"},
        {HALF_FRAMES / 2, false, 2, "nothing more inside the half"},
        {SOUND_RATE * 20, true, 2, "the feeder catches up at its next pass"},
    };
    for (const auto& s : script) {
        if (s.passes)
            simulate(0, s.frames / SIM_STEP_FRAMES);
        else
            sound_output_advance(s.frames, nullptr);
        EXPECT_EQ(sound_stream_underruns(music_stream(0)), s.count) << s.what;
        EXPECT_EQ(sound_output_underruns(), s.count) << s.what;
    }
}

TEST_F(Underruns, AHalfSkippedWhileItsWriterHoldsItCountsOnce) {
    SoundStream* s = small_stream();
    fill(s, 0, 1000);
    fill(s, 1, 1000);
    sound_stream_play(s);
    advance(50);
    ASSERT_NE(sound_stream_lock(s, 400, 400), nullptr);
    std::vector<int16_t> heard;
    for (int i = 0; i < 5; ++i) {  // the held half starts and is skipped piece by piece
        const std::vector<int16_t> out = advance(20);
        heard.insert(heard.end(), out.begin(), out.end());
    }
    EXPECT_TRUE(std::all_of(heard.begin() + 100, heard.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(sound_stream_underruns(s), 1);
    sound_stream_unlock(s, 400, 400);
    fill(s, 0, 1000);  // refilled in time, while the other half plays
    advance(100);
    EXPECT_EQ(sound_stream_underruns(s), 1);
    EXPECT_EQ(sound_output_underruns(), 1);
}

TEST_F(Underruns, AFillFinishedWhileItsHalfPlaysIsLateAndNotCarriedOver) {
    SoundStream* s = small_stream();
    fill(s, 0, 1000);
    sound_stream_play(s);
    advance(150);
    EXPECT_EQ(sound_stream_underruns(s), 1) << "the second half started unfilled";
    fill(s, 1, 1000);  // late: its half is playing
    fill(s, 0, 1000);  // in time
    advance(100);
    EXPECT_EQ(sound_stream_underruns(s), 1);
    advance(100);
    EXPECT_EQ(sound_stream_underruns(s), 2) << "the late fill was not a fill for the next play";
}

TEST_F(Underruns, ANewPlayPositionStartsItsHalfAfresh) {
    SoundStream* s = small_stream();
    fill(s, 0, 1000);
    fill(s, 1, 1000);
    sound_stream_set_position(s, 600);
    sound_stream_play(s);
    advance(20);
    EXPECT_EQ(sound_stream_underruns(s), 0);
    sound_stream_stop(s);
    sound_stream_set_position(s, 700);  // the same half, started again without a fill
    sound_stream_play(s);
    advance(20);
    EXPECT_EQ(sound_stream_underruns(s), 1);
}
