// The soundtrack steps against the recording stand-in: the load message, the flash sequence, the
// restart at the song's end and the silent paths.
#include "soundtrack/soundtrack.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "standin.h"

namespace {

const Call WHITE = {"clear_frame", {0xFFFFFF}};
// The shift binds tighter than the or, so red sits in the low byte and blue in the third: 0 |
// 0x1400 | 0x320000 gives 0x321400.
const Call NIGHT = {"clear_frame", {0 | 20 << 8 | 50 << 16}};  // red 0, green 20, blue 50
const Call LOAD = {"load_music", {0, "fonts\\selivorna-tumkari.xm"}};
const Call PATTERN = {"music_pattern", {0}};
const Call FREE = {"free_music", {0}};
const Call PLAY = {"play_music", {0}};
// Listing show_message here means a frame compared through music_calls also fails if a message box
// appears.
const std::set<std::string> MUSIC_OPS = {"clear_frame", "music_pattern", "load_music",
                                         "play_music",  "free_music",    "show_message"};

// Keeps the recorded order while dropping the drawing and input calls of a whole frame_turn, so a
// test can compare the sequence of soundtrack steps exactly.
std::vector<Call> music_calls() {
    std::vector<Call> out;
    for (const Call& c : standin.calls)
        if (MUSIC_OPS.count(c.op)) out.push_back(c);
    return out;
}

// Starts with first as the start-up reading, then runs one watch and one restart per later reading
// and returns the clear colour of each frame.
std::vector<Call> run_frames(int first, const std::vector<int>& readings) {
    // soundtrack_start takes the first reading and each soundtrack_watch the next one, so the
    // start-up value must lead the queue.
    standin.music_patterns.assign(1, first);
    standin.music_patterns.insert(standin.music_patterns.end(), readings.begin(), readings.end());
    soundtrack_start();
    std::vector<Call> clears;
    for (size_t i = 0; i < readings.size(); ++i) {
        standin.calls.clear();
        soundtrack_watch();
        soundtrack_restart();
        const auto cleared = standin_calls("clear_frame");
        // An ASSERT macro returns without a value and would not compile in this function, hence
        // EXPECT; the clears are appended whatever their number.
        EXPECT_EQ(cleared.size(), 1u) << "frame " << i;
        clears.insert(clears.end(), cleared.begin(), cleared.end());
    }
    return clears;
}

}  // namespace

TEST(SoundtrackLoad, TellsTheUserOnceOnlyWhenTheModuleCannotBeLoaded) {
    for (int result : {1, 0}) {
        standin_reset();
        standin.load_music_result = result;
        soundtrack_load();
        std::vector<Call> expected = {LOAD};
        if (!result) {
            // The folders are asked for only after a failed load, because the message lists them.
            expected.push_back({"data_folders"});
            expected.push_back(
                {"show_message",
                 {"lan!", "müzik nerde?!\n\nLooked for fonts/selivorna-tumkari.xm in:\n/work\n/opt/zt"}});
        }
        EXPECT_EQ(standin.calls, expected) << "load result " << result;
    }
}

TEST(SoundtrackStart, PlaysThenTakesTheFirstReading) {
    standin_reset();
    standin.music_patterns = {6};
    soundtrack_start();
    EXPECT_EQ(standin.calls, (std::vector<Call>{PLAY, PATTERN}));
    // The reading is stored at the start so that the first watch has something to compare with; an
    // equal first reading then gives no flash.
    EXPECT_EQ(soundtrack.last_pattern, 6);
}

TEST(SoundtrackWatch, FlashesOnlyInFramesWhoseReadingChanged) {
    // Each reading is compared with the one just before it: the second 3 stays dark, while 0 and
    // the 2 after it both flash.
    standin_reset();
    // Start-up read 2; the reading then changes to 3, to 0 and back to 2 for one frame each.
    EXPECT_EQ(run_frames(2, {2, 2, 3, 3, 0, 2, 2}),
              (std::vector<Call>{NIGHT, NIGHT, WHITE, NIGHT, WHITE, WHITE, NIGHT}));
    EXPECT_EQ(soundtrack.last_pattern, 2);
    EXPECT_TRUE(standin_calls("free_music").empty());
}

TEST(SoundtrackRestart, TheSongsEndRestartsWithinTheFrameAndFlashesTwice) {
    standin_reset();
    // Start-up takes the first 4 and the four frames take 4, 255, 0 and 0. The restart takes no
    // reading of its own, so 255 is still the stored value when the third frame reads 0, which
    // causes the second flash.
    standin.music_patterns = {4, 4, 255, 0, 0};
    soundtrack_start();
    std::vector<std::vector<Call>> frames;
    for (int i = 0; i < 4; ++i) {
        standin.calls.clear();
        frame_turn();
        frames.push_back(music_calls());
    }
    EXPECT_EQ(frames[0], (std::vector<Call>{PATTERN, NIGHT}));
    EXPECT_EQ(frames[1], (std::vector<Call>{PATTERN, WHITE, FREE, LOAD, PLAY}));
    EXPECT_EQ(soundtrack.last_pattern, 0);
    EXPECT_EQ(frames[2], (std::vector<Call>{PATTERN, WHITE}));
    EXPECT_EQ(frames[3], (std::vector<Call>{PATTERN, NIGHT}));
}

TEST(SoundtrackRestart, AFailedReloadGivesOneWhiteFrameAndNoFurtherRestart) {
    standin_reset();
    standin.music_patterns = {1, 255, 0};  // after the failed reload the service reads 0
    soundtrack_start();
    // Set after the start, so only the reload fails. The play call still follows the failed load,
    // and no message is shown.
    standin.load_music_result = 0;
    standin.calls.clear();
    soundtrack_watch();
    soundtrack_restart();
    EXPECT_EQ(standin.calls, (std::vector<Call>{PATTERN, WHITE, FREE, LOAD, PLAY}));
    std::vector<Call> clears;
    for (int i = 0; i < 3; ++i) {
        standin.calls.clear();
        soundtrack_watch();
        soundtrack_restart();
        EXPECT_TRUE(standin_calls("load_music").empty());
        EXPECT_TRUE(standin_calls("show_message").empty());
        clears.push_back(standin_calls("clear_frame").at(0));
    }
    // The first 0 differs from the stored 255 and flashes; from then on the reading stays 0, so
    // neither a flash nor another reload follows.
    EXPECT_EQ(clears, (std::vector<Call>{WHITE, NIGHT, NIGHT}));
}

TEST(SoundtrackRestart, WithoutAModuleEveryFrameIsNightBlueAndNothingReloads) {
    standin_reset();
    standin.load_music_result = 0;
    soundtrack_load();
    EXPECT_EQ(standin_calls("show_message").size(), 1u);
    standin.calls.clear();
    EXPECT_EQ(run_frames(0, {0, 0, 0, 0}), (std::vector<Call>(4, NIGHT)));
    EXPECT_EQ(soundtrack.last_pattern, 0);
    // With 0 stored, a restart called on its own must make no service call at all.
    standin.calls.clear();
    soundtrack_restart();
    EXPECT_TRUE(standin.calls.empty());
}
