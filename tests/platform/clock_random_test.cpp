// The random source's range and evenness, its single seeding, and the millisecond clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

int seeds_taken = 0;
uint32_t counting_seed() {
    ++seeds_taken;
    return 12345;
}

TEST(RandomSource, CoversZeroToMaxEvenlyAndIsSeededOnce) {
    platform_sources.random_seed = counting_seed;
    // The sequence itself: the standard 32-bit Mersenne Twister seeded with 12345, each draw
    // reduced to the range by multiply and shift (a modulo would give 162, 67, 0, ...).
    std::vector<int> first;
    for (int max : {450, 250, 10, 150, 100, 450, 250, 10, 150, 100}) first.push_back(random_int(max));
    EXPECT_EQ(first, (std::vector<int>{419, 223, 3, 19, 18, 17, 51, 9, 85, 53}));
    for (int max : {10, 550}) {
        const int draws = (max + 1) * 4000;
        std::vector<int> counts(max + 1, 0);
        for (int i = 0; i < draws; ++i) {
            const int v = random_int(max);
            ASSERT_GE(v, 0);
            ASSERT_LE(v, max);
            ++counts[v];
        }
        // 4000 expected per value; 25% off is over 15 standard deviations.
        for (int v = 0; v <= max; ++v) {
            EXPECT_GT(counts[v], 3000) << "max " << max << " value " << v;
            EXPECT_LT(counts[v], 5000) << "max " << max << " value " << v;
        }
    }
    EXPECT_EQ(random_int(0), 0);
    EXPECT_EQ(seeds_taken, 1);
}

TEST(RandomSource, LargestRangeStaysInRange) {
    for (int i = 0; i < 1000; ++i) {
        const int v = random_int(INT32_MAX);
        ASSERT_GE(v, 0);
    }
}

TEST(Clock, ElapsedMillisecondsFollowTheTickCount) {
    const uint32_t a = elapsed_ms();
    SDL_Delay(30);
    const uint32_t b = elapsed_ms();
    const int32_t diff = static_cast<int32_t>(b - a);
    EXPECT_GE(diff, 30);
    EXPECT_LT(diff, 1000);
}

}  // namespace
