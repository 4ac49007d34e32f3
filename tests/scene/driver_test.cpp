// Start-up order, its failure paths, every step and layer of a frame turn, and the release order.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "effects/scroller.h"
#include "platform/platform.h"
#include "standin.h"

namespace {

// The recorded calls whose operation is one of ops, in order.
std::vector<Call> only(const std::set<std::string>& ops) {
    std::vector<Call> out;
    for (const Call& c : standin.calls)
        if (ops.count(c.op)) out.push_back(c);
    return out;
}

const std::set<std::string> SERVICES = {
    "init_mouse",           "init_sprites", "init_keyboard", "init_sound", "init_quads",
    "enable_tiff_decoding", "show_message", "open_display",  "load_music", "load_image"};

const Call SERVICE_MESSAGE = {"show_message", {"hoyt", "bi sakatlık var, kolon cd keyim yok"}};

// What a call does to the frame: its operation and, for quad and sprite calls, the layer it
// belongs to. A refused draw is named as such.
std::string layer_of(const Call& c) {
    std::string s = c.op;
    if (c.op == "draw_quad" || c.op == "size_quad" || c.op == "rotate_quad") {
        const long long q = c.number(0);
        s += q == 124            ? " glow"
             : q == 125          ? " pointer"
             : q == 126          ? " cloud"
             : q == 127          ? " mountain"
             : q >= 0 && q <= 26 ? " letter"
                                 : " quad " + std::to_string(q);
    }
    return c.refused ? s + " refused" : s;
}

std::vector<std::string> layers(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(layer_of(c));
    return out;
}

}  // namespace

TEST(StartUp, RunsEveryServiceThenOpensTheDisplayAndLoadsTheAssets) {
    standin_reset();
    EXPECT_TRUE(start_intro());
    EXPECT_EQ(only(SERVICES), (std::vector<Call>{{"init_mouse"},
                                                 {"init_sprites"},
                                                 {"init_keyboard"},
                                                 {"init_sound"},
                                                 {"init_quads"},
                                                 {"enable_tiff_decoding"},
                                                 {"load_music", {0, "fonts\\selivorna-tumkari.xm"}},
                                                 {"open_display", {800, 600, 32, "Zorva Telik"}},
                                                 {"load_image", {0, "fonts/grad1.tif"}}}));
}

TEST(StartUp, AFailedServiceStopsTheChecksAndShowsOneMessage) {
    for (int failing = 0; failing < 4; ++failing) {
        standin_reset();
        standin.init_result[failing] = 0;
        EXPECT_FALSE(start_intro());
        std::vector<Call> expected = {{"init_mouse"}, {"init_sprites"}, {"init_keyboard"}, {"init_sound"}};
        expected.erase(expected.begin() + failing + 1, expected.end());
        expected.push_back(SERVICE_MESSAGE);
        EXPECT_EQ(only(SERVICES), expected) << "failing service " << failing;
    }
}

TEST(StartUp, QuadsAndDisplayFailuresHaveTheirOwnMessages) {
    standin_reset();
    standin.init_result[4] = 0;
    EXPECT_FALSE(start_intro());
    EXPECT_EQ(standin.calls.back(), (Call{"show_message", {"tüh", "direct3D olmuyor"}}));

    standin_reset();
    standin.open_display_result = 0;
    EXPECT_FALSE(start_intro());
    EXPECT_EQ(standin.calls.back(), (Call{"show_message", {"Yoh", "açamadık o ekranı vah vah"}}));
    EXPECT_TRUE(standin_calls("load_sprite").empty());
}

TEST(StartUp, LoadsEverySpriteWithItsQuadInTableOrder) {
    standin_reset();
    load_assets();
    std::vector<Call> expected;
    for (char c = 'a'; c <= '{'; ++c) {
        const int n = c - 'a';
        expected.push_back({"load_sprite", {n, std::string("fonts\\") + c + ".tif", 4}});
        expected.push_back({"create_quad", {n, n}});
    }
    const std::vector<Call> rest = {{"load_sprite", {124, "fonts\\bib5.tif", 4}},
                                    {"load_sprite", {125, "fonts\\sup4.tif", 4}},
                                    {"load_sprite", {126, "fonts\\bulut1.tif", 4}},
                                    {"create_quad", {124, 124}},
                                    {"create_quad", {125, 125}},
                                    {"create_quad", {126, 126}},
                                    {"load_sprite", {127, "fonts\\dag.tif", 4}},
                                    {"create_quad", {127, 127}},
                                    {"set_quad_filtering", {1}},
                                    {"load_image", {0, "fonts/grad1.tif"}}};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(standin.calls, expected);
}

TEST(EndIntro, ReleasesInOrder) {
    standin_reset();
    end_intro();
    EXPECT_EQ(standin.calls, (std::vector<Call>{{"release_mouse"},
                                                {"free_all_music"},
                                                {"release_sound"},
                                                {"release_keyboard"},
                                                {"close_display"},
                                                {"free_quads"},
                                                {"free_images"}}));
}

// A full frame: every letter row holds a letter and the mountain is crossing, so every layer is
// drawn. Each step appears in turn order and every draw lies inside its pass.
TEST(FrameTurn, RunsEveryStepAndDrawsEveryLayerInOrderInsideOneQuadPass) {
    standin_reset();
    for (int n = 0; n <= 26; ++n) {  // 1 px letters: one leaves the ring every frame, 31 stay
        standin.sprite_w[n] = 1;
        standin.sprite_h[n] = 12;
    }
    for (int n = 124; n <= 127; ++n) standin.sprite_w[n] = standin.sprite_h[n] = 64;
    ASSERT_TRUE(start_intro());
    standin.recording = false;
    for (int turn = 0; turn < 60; ++turn) ASSERT_FALSE(frame_turn());
    standin.clock += 30001;  // the scene clock runs out: the mountain starts crossing
    ASSERT_FALSE(frame_turn());
    for (const auto& row : scroller.letter_slots.rows) ASSERT_GE(row[0], 0.0f) << "every row holds a letter";

    const char next = scroller.scroll_text[scroller.text_cursor - 1];
    const bool emits_letter = next < '1' || next > '9';
    const int travel = scroller.scroll_travel;
    standin.calls.clear();
    standin.recording = true;
    ASSERT_FALSE(frame_turn());

    std::vector<std::string> expected = {
        "present_frame",
        "music_pattern",  // the soundtrack's watch clears the frame ...
        "clear_frame",
        "begin_drawing",  // ... under the backdrop
        "draw_image_scaled", "end_drawing",
        "elapsed_ms",  // the scene clock
        "read_keyboard",
        "read_mouse",  // the pointer's sample
        "mouse_x",           "mouse_y",     "mouse_wheel", "mouse_button",
    };
    if (emits_letter) expected.insert(expected.end(), {"sprite_width", "sprite_height"});
    expected.insert(expected.end(), {"begin_quads", "draw_quad mountain", "rotate_quad pointer",
                                     "size_quad pointer", "draw_quad pointer"});
    for (int row = 0; row < 31; ++row)  // letter i under cloud i, cloud i under letter i + 1
        expected.insert(expected.end(),
                        {"size_quad letter", "draw_quad letter", "size_quad cloud", "draw_quad cloud"});
    expected.insert(expected.end(), {"draw_quad glow", "end_quads", "key_pressed", "ending_signal"});
    EXPECT_EQ(layers(standin.calls), expected);
    ASSERT_GE(standin.calls.size(), 2u);
    EXPECT_EQ(standin.calls[standin.calls.size() - 2], (Call{"key_pressed", {1}}));  // Escape
    // The scroller advanced by this frame's speed since the last letter.
    EXPECT_EQ(scroller.scroll_travel, (emits_letter ? 0 : travel) + scroller.scroll_speed);
}

TEST(FrameTurn, WithoutAQuadPassNothingIsDrawnAndEscapeStillEnds) {
    standin_reset();
    standin.begin_quads_result = 0;
    standin.keys[1] = true;
    EXPECT_TRUE(frame_turn());
    EXPECT_TRUE(standin_calls("end_quads").empty());
    EXPECT_TRUE(standin_calls("draw_quad").empty());
    EXPECT_EQ(layers(standin_calls("draw_image_scaled")), std::vector<std::string>{"draw_image_scaled"});
}

TEST(StandIn, RefusesDrawsOutsideTheirPassAsThePlatformDoes) {
    standin_reset();
    draw_quad(124, 1, 2, 255);
    begin_quads();
    draw_quad(124, 1, 2, 255);
    draw_image_scaled(0, 0, 0, 800, 600);
    begin_drawing(BACK_BUFFER);
    draw_quad(124, 1, 2, 255);  // drawing closes the quad pass
    draw_image_scaled(0, 0, 0, 800, 600);
    end_drawing();
    draw_image_scaled(0, 0, 0, 800, 600);
    begin_quads();
    present_frame();  // presenting closes every pass
    draw_quad(124, 1, 2, 255);
    std::vector<bool> refused;
    for (const Call& c : standin.calls)
        if (c.op.rfind("draw", 0) == 0) refused.push_back(c.refused);
    EXPECT_EQ(refused, (std::vector<bool>{true, false, true, true, false, true, true}));
}

// An ending signal ends the loop at the end of a whole turn, as Escape does.
TEST(FrameTurn, AnEndingSignalEndsTheTurnLikeEscape) {
    standin_reset();
    standin.ending_signal_value = 15;
    EXPECT_TRUE(frame_turn());
    ASSERT_FALSE(standin.calls.empty());
    EXPECT_EQ(standin_calls("present_frame").size(), 1u);
    EXPECT_EQ(standin_calls("end_quads").size(), 1u);  // the turn drew its frame before ending
}

// A display the platform gave up on would stay dark and never see Escape: the loop ends at once,
// before any drawing, and tells the user why.
TEST(FrameTurn, ALostDisplayEndsTheLoopWithAMessage) {
    standin_reset();
    intro.display_lost = false;
    ASSERT_TRUE(start_intro());
    standin.calls.clear();
    standin.present_result = 0;
    frame_loop();
    EXPECT_EQ(standin.calls,
              (std::vector<Call>{
                  {"present_frame"},
                  {"show_message", {"Zorva Telik", "the display was lost and could not be restored"}}}));
    EXPECT_TRUE(intro.display_lost);
    intro.display_lost = false;
}
