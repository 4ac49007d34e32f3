// Turn pacing with the platform's injectable steady clock: inactive turns, faster displays.
#include <vector>

#include "display_fixture.h"

namespace {

// A steady clock that pace_wait moves to the end of each wait; every wait's end is kept.
struct FakeClock {
    int64_t now = 5'000'000'000;
    std::vector<int64_t> waits;
};
FakeClock fake;

class PacingTest : public DisplayTest {
   protected:
    void SetUp() override {
        DisplayTest::SetUp();
        saved = platform_sources;
        fake = FakeClock{};
        platform_sources.now_ns = [] { return fake.now; };
        platform_sources.pace_wait = [](int64_t until) {
            fake.waits.push_back(until);
            if (until > fake.now) fake.now = until;
        };
    }
    void TearDown() override {
        platform_sources = saved;
        DisplayTest::TearDown();
    }
    // n turns whose own work takes work_ns each.
    static void turns(int n, int64_t work_ns) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(present_frame());
            fake.now += work_ns;
        }
    }
    // The spacing of the last n waits, which must all be equal; -1 when they are not.
    static int64_t last_spacing(size_t n) {
        if (fake.waits.size() < n + 1) return -1;
        const size_t end = fake.waits.size() - 1;
        const int64_t step = fake.waits[end] - fake.waits[end - 1];
        for (size_t i = end - n + 1; i <= end; ++i)
            if (fake.waits[i] - fake.waits[i - 1] != step) return -1;
        return step;
    }
    PlatformSources saved{};
};

constexpr int64_t MS = 1'000'000;

TEST(TurnRate, OneTurnARefreshUpToSixtyAndSixtyAbove) {
    const struct {
        int hz, turns;
    } cases[] = {{0, 60}, {30, 30}, {50, 50}, {59, 59}, {60, 60}, {75, 60}, {120, 60}, {144, 60}, {360, 60}};
    for (const auto& c : cases) EXPECT_EQ(turns_per_second(c.hz), c.turns) << c.hz << " Hz";
}

// While another window has the focus nothing is shown, and the turns still come one a turn
// interval apart instead of back to back.
TEST_F(PacingTest, InactiveTurnsKeepTheTurnInterval) {
    for (int hz : {60, 50, 144}) {
        display_set_refresh(hz);
        push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
        fake.waits.clear();
        const int64_t start = fake.now;
        turns(121, MS);
        const int64_t turn = 1'000'000'000 / turns_per_second(hz);
        EXPECT_EQ(last_spacing(100), turn) << hz << " Hz";
        EXPECT_NEAR(static_cast<double>(fake.now - start), 120.0 * turn, turn) << hz << " Hz";
        // A stalled turn is not caught up with a burst: the count starts again after it.
        fake.now += 500 * MS;
        fake.waits.clear();
        turns(3, MS);
        ASSERT_EQ(fake.waits.size(), 2u) << hz << " Hz";
        EXPECT_EQ(fake.waits[1] - fake.waits[0], turn) << hz << " Hz";
        push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
        turns(2, MS);
    }
}

// On a display faster than 60 Hz each shown frame is paced to a 60th of a second from the first
// present on, so the scene keeps its speed; at 60 Hz and below the retrace paces alone.
TEST_F(PacingTest, FasterDisplaysShowSixtyTurnsASecond) {
    for (int hz : {120, 144, 240}) {
        display_set_refresh(hz);
        fake.waits.clear();
        const int64_t start = fake.now;
        turns(61, MS);
        EXPECT_EQ(fake.waits.size(), 60u) << hz << " Hz";
        EXPECT_EQ(last_spacing(59), 1'000'000'000 / 60) << hz << " Hz";
        EXPECT_NEAR(static_cast<double>(fake.now - start), 1e9, 2 * MS) << hz << " Hz";
    }
    // At 60 Hz presentation that takes its refresh interval is never waited for.
    display_set_refresh(60);
    fake.waits.clear();
    turns(30, 1'000'000'000 / 60);
    EXPECT_TRUE(fake.waits.empty());
}

}  // namespace
