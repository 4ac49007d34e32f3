// Keyboard and mouse: SDL events pushed into the queue, handed over by present_frame, then sampled.
#include <iterator>
#include <utility>

#include "display_fixture.h"

namespace {

// Drives the keyboard and mouse functions with synthetic SDL events and checks what each sample
// reports. The helpers here queue one event apiece, and the tests then call present_frame, take a
// sample with read_keyboard or read_mouse, and query it, in that order. Held keys, held buttons
// and the mouse position carry over from one sample to the next, while taps and wheel notches last
// for one sample, so many checks depend on the steps before them. The helpers are static so that
// captureless lambdas can call them. The scan code table is tested apart, as a plain function
// without this fixture.
class InputTest : public DisplayTest {
   protected:
    static void key(SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        // Only the scancode is filled in; the layout-dependent key symbol stays zero, so these
        // tests work by the key's physical position.
        e.key.keysym.scancode = sc;
        push(e);
    }
    static void motion(int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        // Only the relative movement is set. The absolute x and y of the event stay 0, so the
        // expected positions can come only from summing these deltas.
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        push(e);
    }
    static void wheel(float notches, bool flipped = false) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        // The fractional amount goes into preciseY, while y gets it cut to an integer, as 0.5
        // becomes 0. Code that read y alone would lose the half notches the wheel test adds up.
        e.wheel.preciseY = notches;
        e.wheel.y = static_cast<Sint32>(notches);
        // The sign of the amount is left as given; a flipped event differs only in this field, and
        // the code under test has to reverse it.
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
        // A failed ASSERT returns from this helper only, skipping read_mouse; the calling test
        // carries on with its next line.
        ASSERT_TRUE(present_frame());
        read_mouse();
    }
};

// The whole table, written out from the PC keyboard's set 1: every SDL scancode not listed here
// has no PC code.
TEST(KeyboardMap, SdlScancodesGivePcScanCodes) {
    // Codes 0x01 to 0x58 of the main block, in order; UNKNOWN where the block has a gap.
    const SDL_Scancode main_block[] = {SDL_SCANCODE_ESCAPE,
                                       SDL_SCANCODE_1,
                                       SDL_SCANCODE_2,
                                       SDL_SCANCODE_3,
                                       SDL_SCANCODE_4,
                                       SDL_SCANCODE_5,
                                       SDL_SCANCODE_6,
                                       SDL_SCANCODE_7,
                                       SDL_SCANCODE_8,
                                       SDL_SCANCODE_9,
                                       SDL_SCANCODE_0,
                                       SDL_SCANCODE_MINUS,
                                       SDL_SCANCODE_EQUALS,
                                       SDL_SCANCODE_BACKSPACE,
                                       SDL_SCANCODE_TAB,
                                       SDL_SCANCODE_Q,
                                       SDL_SCANCODE_W,
                                       SDL_SCANCODE_E,
                                       SDL_SCANCODE_R,
                                       SDL_SCANCODE_T,
                                       SDL_SCANCODE_Y,
                                       SDL_SCANCODE_U,
                                       SDL_SCANCODE_I,
                                       SDL_SCANCODE_O,
                                       SDL_SCANCODE_P,
                                       SDL_SCANCODE_LEFTBRACKET,
                                       SDL_SCANCODE_RIGHTBRACKET,
                                       SDL_SCANCODE_RETURN,
                                       SDL_SCANCODE_LCTRL,
                                       SDL_SCANCODE_A,
                                       SDL_SCANCODE_S,
                                       SDL_SCANCODE_D,
                                       SDL_SCANCODE_F,
                                       SDL_SCANCODE_G,
                                       SDL_SCANCODE_H,
                                       SDL_SCANCODE_J,
                                       SDL_SCANCODE_K,
                                       SDL_SCANCODE_L,
                                       SDL_SCANCODE_SEMICOLON,
                                       SDL_SCANCODE_APOSTROPHE,
                                       SDL_SCANCODE_GRAVE,
                                       SDL_SCANCODE_LSHIFT,
                                       SDL_SCANCODE_BACKSLASH,
                                       SDL_SCANCODE_Z,
                                       SDL_SCANCODE_X,
                                       SDL_SCANCODE_C,
                                       SDL_SCANCODE_V,
                                       SDL_SCANCODE_B,
                                       SDL_SCANCODE_N,
                                       SDL_SCANCODE_M,
                                       SDL_SCANCODE_COMMA,
                                       SDL_SCANCODE_PERIOD,
                                       SDL_SCANCODE_SLASH,
                                       SDL_SCANCODE_RSHIFT,
                                       SDL_SCANCODE_KP_MULTIPLY,
                                       SDL_SCANCODE_LALT,
                                       SDL_SCANCODE_SPACE,
                                       SDL_SCANCODE_CAPSLOCK,
                                       SDL_SCANCODE_F1,
                                       SDL_SCANCODE_F2,
                                       SDL_SCANCODE_F3,
                                       SDL_SCANCODE_F4,
                                       SDL_SCANCODE_F5,
                                       SDL_SCANCODE_F6,
                                       SDL_SCANCODE_F7,
                                       SDL_SCANCODE_F8,
                                       SDL_SCANCODE_F9,
                                       SDL_SCANCODE_F10,
                                       SDL_SCANCODE_NUMLOCKCLEAR,
                                       SDL_SCANCODE_SCROLLLOCK,
                                       SDL_SCANCODE_KP_7,
                                       SDL_SCANCODE_KP_8,
                                       SDL_SCANCODE_KP_9,
                                       SDL_SCANCODE_KP_MINUS,
                                       SDL_SCANCODE_KP_4,
                                       SDL_SCANCODE_KP_5,
                                       SDL_SCANCODE_KP_6,
                                       SDL_SCANCODE_KP_PLUS,
                                       SDL_SCANCODE_KP_1,
                                       SDL_SCANCODE_KP_2,
                                       SDL_SCANCODE_KP_3,
                                       SDL_SCANCODE_KP_0,
                                       SDL_SCANCODE_KP_PERIOD,
                                       SDL_SCANCODE_SYSREQ,
                                       SDL_SCANCODE_UNKNOWN,
                                       SDL_SCANCODE_NONUSBACKSLASH,
                                       SDL_SCANCODE_F11,
                                       SDL_SCANCODE_F12};
    // The position in the array is the code, so one entry missing or doubled would shift all codes
    // after it. The count must be 0x58, or 88, which also keeps the loop below inside the array.
    ASSERT_EQ(std::size(main_block), 0x58u);
    // The rest: the ISO hash key, the extra function and Japanese keys, and the keys sent with the
    // E0 prefix (0x80 + their code).
    const std::pair<SDL_Scancode, int> others[] = {
        {SDL_SCANCODE_NONUSHASH, 0x2B},
        {SDL_SCANCODE_KP_EQUALS, 0x59},
        {SDL_SCANCODE_F13, 0x64},
        {SDL_SCANCODE_F14, 0x65},
        {SDL_SCANCODE_F15, 0x66},
        {SDL_SCANCODE_F16, 0x67},
        {SDL_SCANCODE_F17, 0x68},
        {SDL_SCANCODE_F18, 0x69},
        {SDL_SCANCODE_F19, 0x6A},
        {SDL_SCANCODE_F20, 0x6B},
        {SDL_SCANCODE_F21, 0x6C},
        {SDL_SCANCODE_F22, 0x6D},
        {SDL_SCANCODE_F23, 0x6E},
        {SDL_SCANCODE_INTERNATIONAL2, 0x70},
        {SDL_SCANCODE_INTERNATIONAL1, 0x73},
        {SDL_SCANCODE_F24, 0x76},
        {SDL_SCANCODE_INTERNATIONAL4, 0x79},
        {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
        {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
        {SDL_SCANCODE_KP_COMMA, 0x7E},
        {SDL_SCANCODE_AUDIOPREV, 0x90},
        {SDL_SCANCODE_AUDIONEXT, 0x99},
        {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_MUTE, 0xA0},
        {SDL_SCANCODE_AUDIOMUTE, 0xA0},
        {SDL_SCANCODE_CALCULATOR, 0xA1},
        {SDL_SCANCODE_AUDIOPLAY, 0xA2},
        {SDL_SCANCODE_AUDIOSTOP, 0xA4},
        {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
        {SDL_SCANCODE_VOLUMEUP, 0xB0},
        {SDL_SCANCODE_AC_HOME, 0xB2},
        {SDL_SCANCODE_WWW, 0xB2},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_PRINTSCREEN, 0xB7},
        {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_PAUSE, 0xC5},
        {SDL_SCANCODE_HOME, 0xC7},
        {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_END, 0xCF},
        {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_PAGEDOWN, 0xD1},
        {SDL_SCANCODE_INSERT, 0xD2},
        {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_LGUI, 0xDB},
        {SDL_SCANCODE_RGUI, 0xDC},
        {SDL_SCANCODE_APPLICATION, 0xDD},
        {SDL_SCANCODE_POWER, 0xDE},
        {SDL_SCANCODE_SLEEP, 0xDF},
        {SDL_SCANCODE_AC_SEARCH, 0xE5},
        {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
        {SDL_SCANCODE_AC_REFRESH, 0xE7},
        {SDL_SCANCODE_AC_STOP, 0xE8},
        {SDL_SCANCODE_AC_FORWARD, 0xE9},
        {SDL_SCANCODE_AC_BACK, 0xEA},
        {SDL_SCANCODE_COMPUTER, 0xEB},
        {SDL_SCANCODE_MAIL, 0xEC},
        {SDL_SCANCODE_MEDIASELECT, 0xED},
    };
    // Indexed by SDL scancode and zero at first, so a scancode in neither list is expected to give
    // 0. Two SDL keys may share one PC code, as backslash and the ISO hash key do with 0x2B.
    int expected[SDL_NUM_SCANCODES] = {};
    // Code 1 is at index 0, hence the minus one: Escape gets 1, and A, the thirtieth entry, gets
    // 0x1E.
    for (int code = 1; code <= 0x58; ++code) expected[main_block[code - 1]] = code;
    // The gap at 0x55 is written as UNKNOWN, so the loop above has just stored 0x55 there. This
    // has to come after the loop to put back 0.
    expected[SDL_SCANCODE_UNKNOWN] = 0;
    for (const auto& [sdl, pc] : others) expected[sdl] = pc;
    // Goes through the whole scancode range, not just the listed keys, so a code given to an
    // unlisted key fails as well.
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
        EXPECT_EQ(pc_scan_code(static_cast<SDL_Scancode>(sc)), expected[sc])
            << sc << " " << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
    // Values just outside the range at either end must give 0 rather than index past a table.
    EXPECT_EQ(pc_scan_code(static_cast<SDL_Scancode>(-1)), 0);
    EXPECT_EQ(pc_scan_code(SDL_NUM_SCANCODES), 0);
}

TEST_F(InputTest, KeysAreSeenByScanCodeOnlyWhileTheDisplayIsInTheForeground) {
    key(SDL_SCANCODE_ESCAPE, true);
    key(SDL_SCANCODE_UP, true);
    ASSERT_TRUE(present_frame());
    EXPECT_TRUE(read_keyboard());
    EXPECT_TRUE(key_pressed(1));
    EXPECT_TRUE(key_pressed(0xC8));
    // 0x1E is the A key, which was never pressed. The two checks after it use codes on either side
    // of 0 to 255, which must read as not pressed.
    EXPECT_FALSE(key_pressed(0x1E));
    EXPECT_FALSE(key_pressed(-1));
    EXPECT_FALSE(key_pressed(256));
    key(SDL_SCANCODE_ESCAPE, false);
    ASSERT_TRUE(present_frame());
    EXPECT_TRUE(read_keyboard());
    EXPECT_FALSE(key_pressed(1));
    // No new event came for the up arrow, so its held state has to survive from the sample before,
    // while the release clears Escape alone.
    EXPECT_TRUE(key_pressed(0xC8));
    // In the background a sample fails and shows no key; back in front the held keys return.
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(present_frame());
    EXPECT_FALSE(read_keyboard());
    EXPECT_FALSE(key_pressed(0xC8));
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(present_frame());
    EXPECT_TRUE(read_keyboard());
    // No second key-down was pushed, so the held state must have been kept through the failed
    // sample, not erased by it.
    EXPECT_TRUE(key_pressed(0xC8));
}

// A press and release between two samples counts as held in the next sample, and only in that one.
TEST_F(InputTest, TapsBetweenTwoSamplesAreSeenOnce) {
    // Runs the same steps for a key and a mouse button. The members are plain function pointers,
    // so the lambdas below cannot capture anything; each names its key or button itself.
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
        // Both events are handed over by the same present_frame, so at sample time the key is
        // already up. Looking only at the current state would miss the tap.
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
        // The queue holds down, up, down. The first sample could report held because of the tap
        // alone; the second one shows that the last press is still in force.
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
    // The tap is queued ahead of the focus loss and arrives in the same present_frame. The failed
    // sample must not leave it waiting, or Escape would show as pressed once focus returns.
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
    // Sets a known start for the sums: 300 + 5 + 7 gives 312 and 480 - 3 - 2 gives 475, both
    // movements falling into one sample.
    place_mouse(300, 480);
    motion(5, -3);
    motion(7, -2);
    sample_mouse();
    EXPECT_EQ(mouse_x(), 312);
    EXPECT_EQ(mouse_y(), 475);
    sample_mouse();  // no motion: the position stays
    EXPECT_EQ(mouse_x(), 312);
    // From 312, 475 the sums are far outside the 800 by 600 display, so x stops at 0 and y at 599.
    // The opposite movement then starts from these clamped values and ends at 799, 0.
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
    // Clamping comes after the movement is added: -50 + 10 is -40, which becomes 0. Had -50 been
    // clamped first, x would be 10.
    motion(10, 0);
    sample_mouse();
    EXPECT_EQ(mouse_x(), 0);
    EXPECT_EQ(mouse_y(), 599);
    // Adding 10 to the largest int, or taking 10 from the smallest, does not fit in 32 bits. A sum
    // that wrapped would turn negative for x and clamp to 0 instead of 799, so the addition has to
    // be wider or saturating.
    place_mouse(INT32_MAX, INT32_MIN);
    motion(10, -10);
    sample_mouse();
    EXPECT_EQ(mouse_x(), 799);
    EXPECT_EQ(mouse_y(), 0);
}

TEST_F(InputTest, WheelCountsWholeNotchesOfOneSampleTowardZero) {
    // Fractions within a sample add up before the cut: 0.5 + 0.5 + 0.7 is 1.7 and gives 1, whereas
    // cutting each event first would give 0. Cutting goes toward zero, so -1.5 gives -1, not -2.
    const struct {
        std::vector<float> events;
        bool flipped;
        int notches;
    } cases[] = {
        {{1.0f, 1.0f}, false, 2}, {{0.5f, 0.5f, 0.7f}, false, 1},
        {{-1.5f}, false, -1},     {{0.9f}, false, 0},
        {{2.0f}, true, -2},       {{}, false, 0},
    };
    // The cases run on one display without a reset, so their order also shows that no remainder is
    // carried over. If the 0.7 left from the second case stayed, the third would be -0.8 and give
    // 0 instead of -1.
    for (const auto& c : cases) {
        for (float n : c.events) wheel(n, c.flipped);
        sample_mouse();
        EXPECT_EQ(mouse_wheel(), c.notches);
    }
    wheel(3.0f);
    sample_mouse();
    // The second sample has no wheel event of its own, so it must replace the three notches with 0
    // rather than keep them.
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
        // Checks all three buttons each time, so a press that also set another button, or a
        // swapped right and middle, would fail.
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(mouse_button(n) != 0, n == b.ours) << int(b.sdl) << " " << n;
        sample_mouse();
        EXPECT_TRUE(mouse_button(b.ours));  // held from sample to sample
        button(b.sdl, false);
        sample_mouse();
        EXPECT_FALSE(mouse_button(b.ours));
    }
    // Numbers that match no button must read as not pressed.
    EXPECT_FALSE(mouse_button(0));
    EXPECT_FALSE(mouse_button(99));
}

TEST_F(InputTest, AnInactiveDisplayChangesNothingButTheWheel) {
    place_mouse(100, 100);
    button(SDL_BUTTON_LEFT, true);
    wheel(1.0f);
    sample_mouse();
    // Makes sure the wheel holds a nonzero count first; otherwise the 0 expected further down
    // would prove nothing.
    ASSERT_EQ(mouse_wheel(), 1);
    // Queued ahead of the movement, wheel and release, so that those arrive with the display
    // already inactive even though one present_frame hands over all four.
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    motion(40, 40);
    wheel(2.0f);
    button(SDL_BUTTON_LEFT, false);
    sample_mouse();
    EXPECT_EQ(mouse_x(), 100);
    EXPECT_EQ(mouse_y(), 100);
    // The failed sample clears the wheel instead of keeping the earlier 1 or taking the new 2
    // notches.
    EXPECT_EQ(mouse_wheel(), 0);
    // The release came while the display was inactive, so the left button still reads as held from
    // the last active sample.
    EXPECT_TRUE(mouse_button(1));
    // Back in the foreground, motion from the inactive time does not arrive late.
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    motion(3, 4);
    sample_mouse();
    // 100 + 3 is 103. Had the 40 from the inactive time been kept and added now, x would be 143.
    EXPECT_EQ(mouse_x(), 103);
    EXPECT_EQ(mouse_y(), 104);
}

}  // namespace
