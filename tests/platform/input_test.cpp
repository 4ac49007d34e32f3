// Keyboard and mouse: SDL events pushed into the queue, handed over by present_frame, then sampled.
#include "display_fixture.h"

namespace {

class InputTest : public DisplayTest {
   protected:
    static void key(SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        push(e);
    }
    static void motion(int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        push(e);
    }
    static void wheel(float notches, bool flipped = false) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.preciseY = notches;
        e.wheel.y = static_cast<Sint32>(notches);
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        push(e);
    }
    static void button(Uint8 sdl_button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = sdl_button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        push(e);
    }
    // Hands the queued events over, as the frame loop does, and takes the mouse sample.
    static void sample_mouse() {
        ASSERT_TRUE(present_frame());
        read_mouse();
    }
};

TEST(KeyboardMap, SdlScancodesGivePcScanCodes) {
    const struct {
        SDL_Scancode sdl;
        int pc;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},         {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_RETURN, 0x1C},    {SDL_SCANCODE_A, 0x1E},
        {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_M, 0x32},         {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F10, 0x44},       {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_F12, 0x58},       {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_HOME, 0xC7},   {SDL_SCANCODE_UP, 0xC8},        {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_DELETE, 0xD3},    {SDL_SCANCODE_LGUI, 0xDB},
        {SDL_SCANCODE_UNKNOWN, 0},   {SDL_SCANCODE_AC_BACK, 0xEA},
    };
    for (const auto& c : cases) EXPECT_EQ(pc_scan_code(c.sdl), c.pc) << SDL_GetScancodeName(c.sdl);
    // The letter and digit block maps one to one.
    bool seen[256] = {};
    for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_0; ++sc) {
        const int pc = pc_scan_code(static_cast<SDL_Scancode>(sc));
        ASSERT_GT(pc, 0);
        EXPECT_FALSE(seen[pc]) << sc;
        seen[pc] = true;
    }
}

TEST_F(InputTest, KeysAreSeenByScanCodeOnlyWhileTheDisplayIsInTheForeground) {
    key(SDL_SCANCODE_ESCAPE, true);
    key(SDL_SCANCODE_UP, true);
    ASSERT_TRUE(present_frame());
    EXPECT_TRUE(read_keyboard());
    EXPECT_TRUE(key_pressed(1));
    EXPECT_TRUE(key_pressed(0xC8));
    EXPECT_FALSE(key_pressed(0x1E));
    EXPECT_FALSE(key_pressed(-1));
    EXPECT_FALSE(key_pressed(256));
    key(SDL_SCANCODE_ESCAPE, false);
    ASSERT_TRUE(present_frame());
    EXPECT_TRUE(read_keyboard());
    EXPECT_FALSE(key_pressed(1));
    EXPECT_TRUE(key_pressed(0xC8));
    // In the background a sample fails and shows no key; back in front the held keys return.
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(present_frame());
    EXPECT_FALSE(read_keyboard());
    EXPECT_FALSE(key_pressed(0xC8));
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(present_frame());
    EXPECT_TRUE(read_keyboard());
    EXPECT_TRUE(key_pressed(0xC8));
}

// A press and release between two samples counts as held in the next sample, and only in that one.
TEST_F(InputTest, TapsBetweenTwoSamplesAreSeenOnce) {
    const struct {
        const char* what;
        void (*press)(bool down);
        bool (*held)();
        void (*sample)();
    } cases[] = {
        {"Escape", [](bool down) { key(SDL_SCANCODE_ESCAPE, down); }, [] { return key_pressed(1) != 0; },
         [] {
             ASSERT_TRUE(present_frame());
             read_keyboard();
         }},
        {"middle button", [](bool down) { button(SDL_BUTTON_MIDDLE, down); },
         [] { return mouse_button(3) != 0; }, [] { sample_mouse(); }},
    };
    for (const auto& c : cases) {
        c.press(true);
        c.press(false);
        c.sample();
        EXPECT_TRUE(c.held()) << c.what;
        c.sample();
        EXPECT_FALSE(c.held()) << c.what << ": one sample only";
        // Two taps in one interval are still one held sample; a press still down stays held.
        c.press(true);
        c.press(false);
        c.press(true);
        c.sample();
        EXPECT_TRUE(c.held()) << c.what;
        c.sample();
        EXPECT_TRUE(c.held()) << c.what;
        c.press(false);
        c.sample();
        EXPECT_FALSE(c.held()) << c.what;
    }
    // A tap made while the display is in the background is not seen after it comes back.
    key(SDL_SCANCODE_ESCAPE, true);
    key(SDL_SCANCODE_ESCAPE, false);
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(present_frame());
    EXPECT_FALSE(read_keyboard());
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(present_frame());
    EXPECT_TRUE(read_keyboard());
    EXPECT_FALSE(key_pressed(1));
}

TEST_F(InputTest, MotionIsSummedAndClampedFromThePlacedPosition) {
    place_mouse(300, 480);
    motion(5, -3);
    motion(7, -2);
    sample_mouse();
    EXPECT_EQ(mouse_x(), 312);
    EXPECT_EQ(mouse_y(), 475);
    sample_mouse();  // no motion: the position stays
    EXPECT_EQ(mouse_x(), 312);
    motion(-5000, 5000);
    sample_mouse();
    EXPECT_EQ(mouse_x(), 0);
    EXPECT_EQ(mouse_y(), 599);
    motion(5000, -5000);
    sample_mouse();
    EXPECT_EQ(mouse_x(), 799);
    EXPECT_EQ(mouse_y(), 0);
    // place_mouse stores without clamping; the next sample clamps.
    place_mouse(-50, 1000);
    EXPECT_EQ(mouse_x(), -50);
    EXPECT_EQ(mouse_y(), 1000);
    motion(10, 0);
    sample_mouse();
    EXPECT_EQ(mouse_x(), 0);
    EXPECT_EQ(mouse_y(), 599);
    place_mouse(INT32_MAX, INT32_MIN);
    motion(10, -10);
    sample_mouse();
    EXPECT_EQ(mouse_x(), 799);
    EXPECT_EQ(mouse_y(), 0);
}

TEST_F(InputTest, WheelCountsWholeNotchesOfOneSampleTowardZero) {
    const struct {
        std::vector<float> events;
        bool flipped;
        int notches;
    } cases[] = {
        {{1.0f, 1.0f}, false, 2}, {{0.5f, 0.5f, 0.7f}, false, 1},
        {{-1.5f}, false, -1},     {{0.9f}, false, 0},
        {{2.0f}, true, -2},       {{}, false, 0},
    };
    for (const auto& c : cases) {
        for (float n : c.events) wheel(n, c.flipped);
        sample_mouse();
        EXPECT_EQ(mouse_wheel(), c.notches);
    }
    wheel(3.0f);
    sample_mouse();
    sample_mouse();
    EXPECT_EQ(mouse_wheel(), 0);  // one sample only
}

TEST_F(InputTest, ButtonsFollowTheLastPressOrRelease) {
    const struct {
        Uint8 sdl;
        int ours;
    } buttons[] = {{SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 3}};
    for (const auto& b : buttons) {
        button(b.sdl, true);
        sample_mouse();
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(mouse_button(n) != 0, n == b.ours) << int(b.sdl) << " " << n;
        sample_mouse();
        EXPECT_TRUE(mouse_button(b.ours));  // held from sample to sample
        button(b.sdl, false);
        sample_mouse();
        EXPECT_FALSE(mouse_button(b.ours));
    }
    EXPECT_FALSE(mouse_button(0));
    EXPECT_FALSE(mouse_button(99));
}

TEST_F(InputTest, AnInactiveDisplayChangesNothingButTheWheel) {
    place_mouse(100, 100);
    button(SDL_BUTTON_LEFT, true);
    wheel(1.0f);
    sample_mouse();
    ASSERT_EQ(mouse_wheel(), 1);
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    motion(40, 40);
    wheel(2.0f);
    button(SDL_BUTTON_LEFT, false);
    sample_mouse();
    EXPECT_EQ(mouse_x(), 100);
    EXPECT_EQ(mouse_y(), 100);
    EXPECT_EQ(mouse_wheel(), 0);
    EXPECT_TRUE(mouse_button(1));
    // Back in the foreground, motion from the inactive time does not arrive late.
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    motion(3, 4);
    sample_mouse();
    EXPECT_EQ(mouse_x(), 103);
    EXPECT_EQ(mouse_y(), 104);
}

}  // namespace
