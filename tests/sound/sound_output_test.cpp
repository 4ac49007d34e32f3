// The audio output in manual mode: silence where nothing plays, looping play positions, the
// saturating mix of several streams and the half locks.
#include <algorithm>
#include <cstring>

#include "sound_fixture.h"

namespace {

// Opens the output without a device, so sound_output_advance is what moves it. stream_of notes its
// streams in made, and TearDown releases them, also when an ASSERT has ended the test early.
class OutputManual : public ::testing::Test {
   protected:
    void SetUp() override { use_output(true); }
    void TearDown() override {
        for (SoundStream* s : made) sound_stream_release(s);
    }
    // A stream of bytes bytes whose every sample is value.
    SoundStream* stream_of(int bytes, int16_t value) {
        SoundStream* s = sound_stream_create(bytes);
        made.push_back(s);
        // Fills the halves one at a time because a lock across both is refused. For 800 bytes each
        // half is 400 bytes, 200 samples or 100 frames.
        for (int half = 0; half < 2; ++half) {
            auto* p = static_cast<int16_t*>(sound_stream_lock(s, half * bytes / 2, bytes / 2));
            std::fill(p, p + bytes / 4, value);
            sound_stream_unlock(s, half * bytes / 2, bytes / 2);
        }
        return s;
    }
    std::vector<SoundStream*> made;
};

std::vector<int16_t> advance(int frames) {
    std::vector<int16_t> out(frames * 2, 0x5555);  // the device's buffer comes uncleared
    sound_output_advance(frames, out.data());
    return out;
}

}  // namespace

TEST_F(OutputManual, WritesSilenceWhereNoStreamPlays) {
    stream_of(800, 1000);  // made but stopped
    const std::vector<int16_t> out = advance(300);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(OutputManual, APlayingStreamLoopsOverItsBufferAndStopsAtOnce) {
    SoundStream* s = stream_of(800, 1000);  // 200 frames
    sound_stream_set_position(s, 600);
    sound_stream_play(s);
    std::vector<int16_t> out = advance(130);
    // 130 frames are 520 bytes: 50 frames reach the end of the buffer and 80 more play from its
    // start, so 1120 % 800 leaves 320.
    EXPECT_EQ(sound_stream_position(s), (600 + 130 * 4) % 800);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 1000; }));
    sound_stream_stop(s);
    out = advance(10);
    EXPECT_EQ(sound_stream_position(s), 320);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
}

TEST_F(OutputManual, MixesEveryPlayingStreamAndSaturates) {
    // 30000 + 30000 is 60,000, which must clamp to 32767; plain 16-bit wrapping would give -5536.
    const struct {
        int16_t a, b, mixed;
    } cases[] = {{1000, -300, 700}, {30000, 30000, 32767}, {-30000, -30000, -32768}};
    for (const auto& c : cases) {
        // Buffers of 200 and 400 frames make each stream loop at its own point within the 500
        // frames.
        SoundStream* a = stream_of(800, c.a);
        SoundStream* b = stream_of(1600, c.b);
        sound_stream_play(a);
        sound_stream_play(b);
        const std::vector<int16_t> out = advance(500);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](int16_t v) { return v == c.mixed; }))
            << c.a << " + " << c.b;
        // Stopped here because a stream still playing would be added to the next case's mix.
        sound_stream_stop(a);
        sound_stream_stop(b);
    }
}

TEST_F(OutputManual, AHeldHalfCannotBeLockedTwiceAndPlaysAsSilence) {
    SoundStream* s = stream_of(800, 1000);
    void* held = sound_stream_lock(s, 400, 400);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(sound_stream_lock(s, 400, 400), nullptr);
    EXPECT_NE(sound_stream_lock(s, 0, 400), nullptr);  // the other half is free
    sound_stream_unlock(s, 0, 400);
    EXPECT_EQ(sound_stream_lock(s, 200, 400), nullptr) << "a region across both halves";
    sound_stream_play(s);
    // 200 frames play the buffer once: the first 200 samples come from the free half, the next 200
    // from the held one.
    const std::vector<int16_t> out = advance(200);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 200, [](int16_t v) { return v == 1000; }));
    EXPECT_TRUE(std::all_of(out.begin() + 200, out.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(sound_stream_position(s), 0) << "the output keeps time over a held half";
    sound_stream_unlock(s, 400, 400);
}

TEST_F(OutputManual, StreamsNeedAnOpenOutputAndAWholeNumberOfFramesInEachHalf) {
    EXPECT_EQ(sound_stream_create(0), nullptr);
    // 804 bytes would give halves of 402 bytes, which is 100.5 frames of four bytes.
    EXPECT_EQ(sound_stream_create(804), nullptr);
    // With the output closed even 800 bytes, a size the other tests use, is refused.
    release_sound();
    EXPECT_EQ(sound_stream_create(800), nullptr);
}
