// An ordinary frame allocates nothing: operator new is counted across many whole turns.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "driver/intro.h"
#include "standin.h"

namespace {
std::atomic<long> allocations{0};  // operator new calls since the program started
}

// The replacements pair malloc with free on purpose; g++ cannot see that they belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(FrameAllocation, OrdinaryTurnsAllocateNothing) {
    standin_reset();
    for (int n = 0; n < 128; ++n) standin.sprite_w[n] = standin.sprite_h[n] = 40;
    standin.sprite_w[126] = 256;
    standin.sprite_h[126] = 128;
    for (int i = 0; i < 200; ++i) standin.random_values.push_back(i % 97);
    ASSERT_TRUE(start_intro());
    standin.recording = false;
    standin.pending_dx = 3;
    long before = allocations.load();
    for (int turn = 0; turn < 3000; ++turn) ASSERT_FALSE(frame_turn());
    EXPECT_EQ(allocations.load() - before, 0);
}
