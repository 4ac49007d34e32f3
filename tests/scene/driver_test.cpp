// Start-up order, its failure paths, the order of a frame's steps and the release order.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "standin.h"

namespace {

// The recorded calls whose operation is one of ops, in order.
std::vector<std::string> only(const std::set<std::string>& ops) {
    std::vector<std::string> out;
    for (const auto& c : standin.calls)
        if (ops.count(c.substr(0, c.find('(')))) out.push_back(c);
    return out;
}

const std::set<std::string> SERVICES = {
    "init_mouse",           "init_sprites", "init_keyboard", "init_sound", "init_quads",
    "enable_tiff_decoding", "show_message", "open_display",  "load_music", "load_image"};

}  // namespace

TEST(StartUp, RunsEveryServiceThenOpensTheDisplayAndLoadsTheAssets) {
    standin_reset();
    EXPECT_TRUE(start_intro());
    EXPECT_EQ(only(SERVICES),
              (std::vector<std::string>{
                  "init_mouse()", "init_sprites()", "init_keyboard()", "init_sound()", "init_quads()",
                  "enable_tiff_decoding()", "load_music(0,\"fonts\\selivorna-tumkari.xm\")",
                  "open_display(800,600,32,\"Zorva Telik\")", "load_image(0,\"fonts/grad1.tif\")"}));
}

TEST(StartUp, AFailedServiceStopsTheChecksAndShowsOneMessage) {
    for (int failing = 0; failing < 4; ++failing) {
        standin_reset();
        standin.init_result[failing] = 0;
        EXPECT_FALSE(start_intro());
        std::vector<std::string> expected = {"init_mouse()", "init_sprites()", "init_keyboard()",
                                             "init_sound()"};
        expected.resize(failing + 1);
        expected.push_back("show_message(\"hoyt\",\"bi sakatlık var, kolon cd keyim yok\")");
        EXPECT_EQ(only(SERVICES), expected) << "failing service " << failing;
    }
}

TEST(StartUp, QuadsAndDisplayFailuresHaveTheirOwnMessages) {
    standin_reset();
    standin.init_result[4] = 0;
    EXPECT_FALSE(start_intro());
    EXPECT_EQ(standin.calls.back(), "show_message(\"tüh\",\"direct3D olmuyor\")");

    standin_reset();
    standin.open_display_result = 0;
    EXPECT_FALSE(start_intro());
    EXPECT_EQ(standin.calls.back(), "show_message(\"Yoh\",\"açamadık o ekranı vah vah\")");
    EXPECT_TRUE(standin_calls("load_sprite").empty());
}

TEST(StartUp, LoadsEverySpriteWithItsQuadInTableOrder) {
    standin_reset();
    load_assets();
    std::vector<std::string> expected;
    for (char c = 'a'; c <= '{'; ++c) {
        int n = c - 'a';
        expected.push_back("load_sprite(" + std::to_string(n) + ",\"fonts\\" + c + ".tif\",4)");
        expected.push_back("create_quad(" + std::to_string(n) + "," + std::to_string(n) + ")");
    }
    for (const char* s :
         {"load_sprite(124,\"fonts\\bib5.tif\",4)", "load_sprite(125,\"fonts\\sup4.tif\",4)",
          "load_sprite(126,\"fonts\\bulut1.tif\",4)", "create_quad(124,124)", "create_quad(125,125)",
          "create_quad(126,126)", "load_sprite(127,\"fonts\\dag.tif\",4)", "create_quad(127,127)",
          "set_quad_filtering(1)", "load_image(0,\"fonts/grad1.tif\")"})
        expected.push_back(s);
    EXPECT_EQ(standin.calls, expected);
}

TEST(EndIntro, ReleasesInOrder) {
    standin_reset();
    end_intro();
    EXPECT_EQ(standin.calls, (std::vector<std::string>{"release_mouse()", "free_all_music()",
                                                       "release_sound()", "release_keyboard()",
                                                       "close_display()", "free_quads()", "free_images()"}));
}

TEST(FrameTurn, PresentsClearsDrawsTheBackdropAndTestsEscapeLast) {
    const std::set<std::string> frame_ops = {"present_frame", "begin_drawing", "draw_image_scaled",
                                             "end_drawing",   "read_keyboard", "begin_quads",
                                             "end_quads",     "key_pressed"};
    standin_reset();
    EXPECT_FALSE(frame_turn());
    EXPECT_EQ(only(frame_ops),
              (std::vector<std::string>{
                  "present_frame()", "begin_drawing(0)", "draw_image_scaled(0,0,0,800,600)", "end_drawing()",
                  "read_keyboard()", "begin_quads()", "end_quads()", "key_pressed(1)"}));

    standin_reset();
    standin.begin_quads_result = 0;
    standin.keys[1] = true;
    EXPECT_TRUE(frame_turn());
    EXPECT_TRUE(standin_calls("end_quads").empty());
    EXPECT_TRUE(standin_calls("draw_quad").empty());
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
