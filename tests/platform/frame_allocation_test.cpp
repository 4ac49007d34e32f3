// An ordinary frame of the platform layer allocates nothing of its own: operator new is counted.
#include <atomic>
#include <cstdlib>
#include <new>

#include "display_fixture.h"

namespace {
std::atomic<long> allocations{0};  // operator new calls since the program started
}

// The replacements pair malloc with free on purpose; g++ cannot see that they belong together.
// Every plain form is replaced, so that whatever the GL driver allocates with one form and frees
// with another stays within the same pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
void* counted_allocation(std::size_t size) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = counted_allocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = counted_allocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

void no_wait(int64_t) {}

// One turn as the frame loop makes it: present, clear, backdrop, input, 65 quads.
void platform_turn(int turn) {
    present_frame();
    clear_frame(0x00401010);
    begin_drawing(BACK_BUFFER);
    draw_image_scaled(0, 0, 0, 800, 600);
    end_drawing();
    elapsed_ms();
    read_keyboard();
    read_mouse();
    mouse_x();
    mouse_wheel();
    mouse_button(3);
    random_int(550);
    if (begin_quads()) {
        for (int q = 0; q < 65; ++q) {
            const int n = q % 3;
            size_quad(n, 20 + (turn + q) % 30, 20 + q % 17);
            rotate_quad(n, static_cast<float>((turn + q) % 7) - 3.0f, ROTATE_ABSOLUTE);
            draw_quad(n, (turn * 3 + q * 11) % 800, q * 9, 128 + q);
        }
        end_quads();
    }
    key_pressed(1);
}

TEST_F(DisplayTest, OrdinaryFramesAllocateNothing) {
    platform_sources.pace_wait = no_wait;
    for (int n = 0; n < 3; ++n) load_sprite_from(n, make_pixels(16 + n, 8, 0x00808000 + n), "alloc");
    set_quad_filtering(1);
    // 400 x 300: the stretched copy is made once at load, never per frame.
    ASSERT_TRUE(load_image(0, write_bmp("alloc_backdrop", make_pixels(400, 300, 0x00203040)).c_str()));
    for (int turn = 0; turn < 5; ++turn) platform_turn(turn);
    const long before = allocations.load();
    for (int turn = 5; turn < 200; ++turn) platform_turn(turn);
    EXPECT_EQ(allocations.load() - before, 0);
}

}  // namespace
