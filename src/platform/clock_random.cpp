// The millisecond clock and the random source.
#include <random>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

struct RandomSource {
    std::mt19937 engine;  // the one shared sequence
    bool seeded = false;  // seeded at the first draw
};

RandomSource random_source;

// A uniform draw from 0 to bound - 1 without modulo bias: the multiply-shift range reduction,
// rejecting the few low products that would favour some results.
uint32_t bounded_draw(uint32_t bound) {
    uint64_t product = static_cast<uint64_t>(random_source.engine()) * bound;
    uint32_t low = static_cast<uint32_t>(product);
    if (low < bound) {
        const uint32_t threshold = static_cast<uint32_t>((UINT64_C(1) << 32) % bound);
        while (low < threshold) {
            product = static_cast<uint64_t>(random_source.engine()) * bound;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<uint32_t>(product >> 32);
}

}  // namespace

uint32_t elapsed_ms() { return platform_sources.ticks(); }

int random_int(int max) {
    if (!random_source.seeded) {
        random_source.engine.seed(platform_sources.random_seed());
        random_source.seeded = true;
    }
    if (max <= 0) return 0;
    return static_cast<int>(bounded_draw(static_cast<uint32_t>(max) + 1));
}
