// The cloud field: its random start, one cloud's step and respawn, its place among the letters.
#include "effects/clouds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "effects/scroller.h"
#include "standin.h"

namespace {

// A cloud row by hand: x, y, speed, width percent, height percent.
void put_cloud(int row, float x, float y, float speed, float width_percent, float height_percent) {
    // The caller gives x before y, matching columns 1 and 2; columns 0 and 6 are left as they
    // were.
    float* c = clouds.cloud_slots.rows[row];
    c[1] = x;
    c[2] = y;
    c[3] = speed;
    c[4] = width_percent;
    c[5] = height_percent;
}

// The cloud field as start-up leaves it, from a scripted random source.
void start_clouds(const std::vector<int>& randoms, int w, int h) {
    // The random values and sprite size must be set before cloud_start and cloud_read_sprite_size
    // run. The call list is cleared last, so a test sees only the calls its own steps make. The
    // quad pass has to be open, or the draws would be recorded as refused.
    standin_reset();
    standin.random_values.assign(randoms.begin(), randoms.end());
    standin.sprite_w[126] = w;
    standin.sprite_h[126] = h;
    cloud_start();
    cloud_read_sprite_size();
    standin_open_quad_pass();
    standin.calls.clear();
}

// The arguments of one draw_quad call in their order: quad, x, y, transparency.
struct Draw {
    int q, x, y, t;
};

// Besides collecting the draws, this fails the test if one was made outside an open quad pass.
std::vector<Draw> draws() {
    std::vector<Draw> out;
    for (const Call& c : standin_calls("draw_quad")) {
        EXPECT_FALSE(c.refused);
        out.push_back({static_cast<int>(c.number(0)), static_cast<int>(c.number(1)),
                       static_cast<int>(c.number(2)), static_cast<int>(c.number(3))});
    }
    return out;
}

}  // namespace

TEST(CloudStart, MakesFiveDrawsPerCloudInOrderAndFillsTheTable) {
    standin_reset();
    // These two columns take no random value, so only a non-zero leftover can show that the start
    // clears them.
    clouds.cloud_slots.rows[5][0] = clouds.cloud_slots.rows[5][6] = 9.0f;  // left from an earlier run
    // 31 rows of five draws need 155 values. The cycle of 11 stays within the smallest maximum,
    // 10, and shifts from row to row: row 0 gets 0 to 4, row 1 gets 5 to 9, row 2 gets 10, 0, 1,
    // 2, 3.
    for (int i = 0; i < 155; ++i) standin.random_values.push_back(i % 11);
    cloud_start();
    std::vector<Call> expected;
    for (int row = 0; row < 31; ++row)
        for (int max : {450, 250, 10, 150, 100}) expected.push_back({"random_int", {max}});
    EXPECT_EQ(standin.calls, expected);
    for (int row = 0; row < 31; ++row) {
        const float* c = clouds.cloud_slots.rows[row];
        auto v = [&](int draw) { return static_cast<float>((row * 5 + draw) % 11); };
        EXPECT_EQ(c[0], 0.0f);
        // The first draw is y and the second is x, the reverse of their columns. For row 2 the
        // first draw is 10, so y is 110.
        EXPECT_EQ(c[2], v(0) + 100.0f);
        EXPECT_EQ(c[1], v(1) + 800.0f);
        EXPECT_EQ(c[3], v(2) + 1.0f);
        EXPECT_EQ(c[4], v(3) + 50.0f);
        EXPECT_EQ(c[5], v(4) + 50.0f);
        EXPECT_EQ(c[6], 0.0f);
    }
}

TEST(CloudStep, SizesAndDrawsFromThePlaceBeforeTheMove) {
    start_clouds({}, 100, 100);
    put_cloud(2, 800, 300, 5, 150, 80);
    cloud_step(2);
    // height 80 + sin(4.44) * 3 = 77.1; y 300 - sin(8) * 10 = 290.1; transparency is row 2's 150
    EXPECT_EQ(standin.calls,
              (std::vector<Call>{{"size_quad", {126, 150, 77}}, {"draw_quad", {126, 800, 290, 150}}}));
    EXPECT_EQ(clouds.cloud_slots.rows[2][1], 795.0f);
    // The sine offset applies only to the drawn y; the stored y keeps its base value, so the
    // offset cannot build up from step to step.
    EXPECT_EQ(clouds.cloud_slots.rows[2][2], 300.0f);
}

TEST(CloudStep, RespawnsOnceStrictlyPastTheUnroundedScaledWidth) {
    struct Case {
        int w;          // natural width of the cloud image
        float percent;  // width percent
        float x_after;  // x after the move
        bool respawns;
    };
    for (const Case& k : {Case{128, 51, -66, true},      // threshold -65.28
                          Case{128, 51, -65, false},     //
                          Case{160, 41, -66, true},      // -65.6, which would round to -66
                          Case{100, 50, -50, false}}) {  // -50 exactly: strictly less only
        start_clouds({}, k.w, 100);
        // Set after start_clouds, because cloud_start draws from the same source and these two
        // values are meant for the respawn.
        standin.random_values = {550, 7};
        // Starting one step of 3 to the right puts x exactly on x_after once the cloud has moved.
        put_cloud(9, k.x_after + 3, 200, 3, k.percent, 60);
        cloud_step(9);
        const float* c = clouds.cloud_slots.rows[9];
        std::vector<Call> randoms = standin_calls("random_int");
        std::vector<Draw> d = draws();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].x, static_cast<int>(k.x_after) + 3) << "drawn before the move";
        if (k.respawns) {
            // A respawn uses other ranges than the start: x is 550 + 800 = 1350, and y is the
            // plain draw, 7.
            EXPECT_EQ(randoms, (std::vector<Call>{{"random_int", {550}}, {"random_int", {550}}}));
            EXPECT_EQ(c[1], 1350.0f) << "x drawn first";
            EXPECT_EQ(c[2], 7.0f);
        } else {
            EXPECT_TRUE(randoms.empty()) << k.w << " " << k.x_after;
            EXPECT_EQ(c[1], k.x_after);
            EXPECT_EQ(c[2], 200.0f);
        }
        // Speed and both percentages outlive a respawn.
        EXPECT_EQ(c[3], 3.0f);
        EXPECT_EQ(c[4], k.percent);
        EXPECT_EQ(c[5], 60.0f);
    }
}

TEST(CloudStep, EveryCloudIsDrawnWithRowTwosWidthPercentAndNoneShowsOnTheFirstFrame) {
    std::vector<int> randoms;
    for (int row = 0; row < 31; ++row) {  // y, x, speed, width %, height %
        bool low = row % 2 == 0;
        // Even rows take the lowest draws and odd rows the highest, except that row 2 alone gets
        // width draw 0. Its width percent is 50 where the others have 200, so a transparency of 50
        // can come only from row 2.
        randoms.insert(randoms.end(), {low ? 0 : 450, low ? 0 : 250, low ? 0 : 10, row == 2 ? 0 : 150, 100});
    }
    start_clouds(randoms, 128, 64);
    for (int row = 0; row < 31; ++row) cloud_step(row);
    std::vector<Draw> d = draws();
    ASSERT_EQ(d.size(), 31u);
    for (const Draw& one : d) {
        EXPECT_EQ(one.t, 50);   // row 2's width percent, the faintest possible
        // The lowest x draw, 0, gives exactly 800, and the draw precedes the move.
        EXPECT_GE(one.x, 800);  // wholly right of the screen
    }
}

TEST(CloudStep, LettersAndCloudsInterleaveAndNothingMovesWithoutAQuadPass) {
    start_clouds({}, 100, 100);
    scroller_reset_slots();
    for (auto& r : scroller.letter_slots.rows) {
        // Letter 0 in every row makes the letter draws carry quad 0, distinct from the clouds'
        // 126.
        r[0] = 0.0f;
        r[1] = 400.0f;
        r[3] = 10.0f;
    }
    SlotTable before = clouds.cloud_slots;
    // With the pass refused, the turn must leave the whole table alone, respawns included.
    standin.begin_quads_result = 0;
    frame_turn();
    EXPECT_TRUE(standin_calls("size_quad").empty());
    EXPECT_TRUE(standin_calls("random_int").empty());
    for (int row = 0; row < 31; ++row)
        for (int col = 0; col < 7; ++col) EXPECT_EQ(clouds.cloud_slots.rows[row][col], before.rows[row][col]);

    standin.begin_quads_result = 1;
    frame_turn();
    std::vector<int> order;
    // The same pass also draws other layers, such as the pointer and the glow, which are skipped
    // here.
    for (const Draw& d : draws())
        if (d.q == 0 || d.q == 126) order.push_back(d.q);
    std::vector<int> expected;
    for (int row = 0; row < 31; ++row) expected.insert(expected.end(), {0, 126});
    EXPECT_EQ(order, expected);
}
