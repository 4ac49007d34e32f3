// The pointer, the glow and the mountain driven through whole frame turns with a scripted mouse and clock.
#include "effects/pointer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "standin.h"

namespace {

// Starts the intro on the stand-in with a 35 x 47 pointer image (both odd, so a halving done in
// float would show) and the clock at start_ms; the start-up calls are dropped.
void start_scene(uint32_t start_ms = 1000) {
    standin_reset();
    standin.sprite_w[125] = 35;
    standin.sprite_h[125] = 47;
    standin.clock = start_ms;
    ASSERT_TRUE(start_intro());
    standin.calls.clear();
}

void turns(int n) {
    for (int i = 0; i < n; ++i) frame_turn();
}

// The recorded rotate_quad, size_quad and draw_quad calls of quad q, in order.
std::vector<Call> quad_calls(int q) {
    std::vector<Call> out;
    for (const Call& c : standin.calls)
        if ((c.op == "rotate_quad" || c.op == "size_quad" || c.op == "draw_quad") && c.number(0) == q)
            out.push_back(c);
    return out;
}

// The x of every recorded mountain draw, in order.
std::vector<int> mountain_xs() {
    std::vector<int> xs;
    for (const Call& c : quad_calls(127)) xs.push_back(static_cast<int>(c.number(1)));
    return xs;
}

// Runs one turn in which the scene clock has run out, so a crossing starts.
void start_crossing() {
    standin.clock += 30001;
    frame_turn();
    ASSERT_EQ(pointer_state.mountain_x, 799.5f);
}

}  // namespace

TEST(Pointer, FirstFrameRocksThePointerAndAnchorsTheGlow) {
    standin_reset();
    standin.sprite_w[125] = 35;
    standin.sprite_h[125] = 47;
    ASSERT_TRUE(start_intro());
    EXPECT_EQ(standin_calls("place_mouse"), (std::vector<Call>{{"place_mouse", {300, 480}}}));
    standin.calls.clear();
    standin.pending_dx = 4;  // the first sample's motion lands on the start position
    standin.pending_dy = -6;
    frame_turn();

    // wobble = sin(180) = -0.80115...: tilt -1.602 degrees, bob -8.01 px, glow sway -40.06 px.
    EXPECT_EQ(quad_calls(125), (std::vector<Call>{{"rotate_quad", {125, -1.60230529f, 0}},
                                                  {"size_quad", {125, 35, 47}},
                                                  {"draw_quad", {125, 287, 443, 255}}}));
    EXPECT_EQ(quad_calls(124),
              (std::vector<Call>{{"draw_quad", {124, 536, 166, 255}}}));  // (304,474) - 40, mirrored
    EXPECT_TRUE(quad_calls(127).empty());                                 // the mountain starts parked
    EXPECT_EQ(pointer_state.wobble_phase, 180.1f);
}

TEST(Pointer, WobbleReversesAtItsBoundsInSinglePrecision) {
    start_scene();
    standin.recording = false;
    struct Flip {
        int frame;
        float phase;
        bool operator==(const Flip&) const = default;
    };
    std::vector<Flip> flips;
    float delta = pointer_state.wobble_delta;
    for (int frame = 1; frame <= 5372; ++frame) {
        frame_turn();
        if (pointer_state.wobble_delta != delta) flips.push_back({frame, pointer_state.wobble_phase});
        delta = pointer_state.wobble_delta;
    }
    EXPECT_EQ(flips, (std::vector<Flip>{{1790, 359.010925f}, {3581, 179.899994f}, {5372, 359.010925f}}));
    EXPECT_EQ(delta, -0.1f);
}

TEST(Pointer, GlowTransparencyGrowsWithTheDistanceFromTheCentre) {
    const struct {
        int x, y, alpha;
    } cases[] = {{400, 300, 25}, {401, 300, 25},  {407, 300, 25},
                 {407, 301, 25}, {422, 303, 246}, {423, 300, 255}};
    start_scene();
    for (const auto& c : cases) {
        standin.calls.clear();
        standin.mouse_pos_x = c.x;
        standin.mouse_pos_y = c.y;
        frame_turn();
        const auto glow = quad_calls(124);
        ASSERT_EQ(glow.size(), 1u);
        EXPECT_EQ(glow[0].number(3), c.alpha) << c.x << "," << c.y;
    }
}

TEST(Pointer, WheelShiftsThePointerForOneFrameOnly) {
    const struct {
        int mouse_x, notches, pointer_x, alpha;
    } cases[] = {{400, 2, 420, 200}, {400, -2, 380, 200}, {795, 2, 815, 255}, {5, -3, -25, 255}};
    for (const auto& c : cases) {
        start_scene();
        standin.mouse_pos_x = c.mouse_x;
        standin.mouse_pos_y = 300;
        standin.pending_wheel = c.notches;
        frame_turn();
        EXPECT_EQ(pointer_state.pointer_x, c.pointer_x);
        EXPECT_EQ(pointer_state.glow_x, c.pointer_x - 40);  // first frame's sway
        EXPECT_EQ(pointer_state.glow_alpha, c.alpha);
        EXPECT_EQ(standin.mouse_pos_x, c.mouse_x);  // the stored mouse position is not shifted
        frame_turn();
        EXPECT_EQ(pointer_state.pointer_x, c.mouse_x) << "notches " << c.notches;
    }
}

TEST(Pointer, MiddleButtonPinsTheMouseToTheCentreFromTheNextFrame) {
    start_scene();
    standin.mouse_pos_x = 100;
    standin.mouse_pos_y = 200;
    standin.buttons[3] = true;
    frame_turn();  // the press is seen: this frame keeps the position just read
    EXPECT_EQ(pointer_state.pointer_x, 100);
    EXPECT_EQ(pointer_state.pointer_y, 200);

    standin.pending_dx = 3;
    standin.pending_dy = -2;
    frame_turn();  // pinned, plus this sample's motion
    EXPECT_EQ(pointer_state.pointer_x, 403);
    EXPECT_EQ(pointer_state.pointer_y, 298);
    EXPECT_EQ(pointer_state.glow_alpha, 25);

    standin.buttons[3] = false;
    standin.pending_dx = 5;
    frame_turn();  // released: the motion adds to the centre where the last held frame put it
    frame_turn();
    EXPECT_EQ(pointer_state.pointer_x, 405);
    EXPECT_EQ(pointer_state.pointer_y, 300);
}

TEST(Mountain, CrossesAtHalfAPixelPerFrameThenParks) {
    start_scene();
    start_crossing();
    turns(2200);
    const std::vector<int> xs = mountain_xs();
    ASSERT_EQ(xs.size(), 2112u);
    EXPECT_EQ(std::vector<int>(xs.begin(), xs.begin() + 12),
              (std::vector<int>{800, 800, 799, 798, 798, 798, 797, 796, 796, 796, 795, 794}));
    EXPECT_EQ(xs.back(), -256);
    EXPECT_EQ(quad_calls(127).back(), (Call{"draw_quad", {127, -256, 536, 255}}));
    EXPECT_EQ(pointer_state.mountain_x, -256.0f);
}

TEST(Mountain, ClockStartsACrossingOnlyPastItsPeriodAcrossTheWrap) {
    // Plain, across the signed limit, and across the unsigned wrap of the 32-bit count.
    for (uint32_t start : {1000u, 0x7FFFFFF0u, 0xFFFFF000u}) {
        start_scene(start);
        standin.clock = start + 30000;
        frame_turn();
        EXPECT_EQ(pointer_state.mountain_x, -256.0f) << "30000 ms is not yet past the first period";

        standin.clock = start + 30001;
        standin.clock_step = 5;  // the trigger's own reading is a fresh one
        frame_turn();
        standin.clock_step = 0;
        EXPECT_EQ(quad_calls(127), (std::vector<Call>{{"draw_quad", {127, 800, 536, 255}}})) << start;
        EXPECT_EQ(pointer_state.scene_clock_start, static_cast<int32_t>(start + 30006));

        standin.clock = start + 30006 + 90000;
        frame_turn();
        EXPECT_EQ(pointer_state.mountain_x, 799.0f) << "90000 ms is not yet past the next period";
        standin.clock += 1;
        frame_turn();
        EXPECT_EQ(pointer_state.mountain_x, 799.5f) << "a trigger mid-crossing starts it over";
    }
}

TEST(Mountain, AFrameWithoutQuadPassDrawsNothingButTheSceneMovesOn) {
    start_scene();
    start_crossing();
    const float phase = pointer_state.wobble_phase;
    standin.begin_quads_result = 0;
    standin.calls.clear();
    standin.pending_dx = 7;
    standin.clock += 90001;  // the timer still runs: it restarts the crossing in this frame
    frame_turn();
    EXPECT_TRUE(quad_calls(124).empty());
    EXPECT_TRUE(quad_calls(125).empty());
    EXPECT_TRUE(quad_calls(127).empty());
    EXPECT_EQ(pointer_state.mountain_x, 800.0f);  // set by the timer, not moved
    EXPECT_EQ(pointer_state.pointer_x, 307);      // the start position plus this sample's motion
    EXPECT_NE(pointer_state.wobble_phase, phase);

    standin.begin_quads_result = 1;
    standin.calls.clear();
    frame_turn();
    EXPECT_EQ(mountain_xs(), std::vector<int>{800});
    EXPECT_EQ(pointer_state.mountain_x, 799.5f);
}
