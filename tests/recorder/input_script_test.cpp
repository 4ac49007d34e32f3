// The recorder's input script: every event form, comments, and malformed lines named by number.
#include "recorder/input_script.h"

#include <gtest/gtest.h>

TEST(InputScript, ParsesEveryEventAndSkipsCommentsAndBlankLines) {
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(
        parse_input_script("# a comment\n\n3 motion 5 -7\n4 wheel -2\n5 button 3 down\n"
                           "6 key 1 up\r\n  7 focus lost\n8 focus gained\n",
                           events, error))
        << error;
    ASSERT_EQ(events.size(), 6u);
    const int expected[6][4] = {{3, INPUT_MOTION, 5, -7}, {4, INPUT_WHEEL, -2, 0}, {5, INPUT_BUTTON, 3, 1},
                                {6, INPUT_KEY, 1, 0},     {7, INPUT_FOCUS, 0, 0},  {8, INPUT_FOCUS, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(events[i].turn, expected[i][0]);
        EXPECT_EQ(events[i].kind, expected[i][1]);
        EXPECT_EQ(events[i].a, expected[i][2]);
        EXPECT_EQ(events[i].b, expected[i][3]);
    }
}

TEST(InputScript, NamesTheMalformedLine) {
    const char* bad[] = {"0 wheel 1",     "x wheel 1",       "2 jump",          "2 motion 1",
                         "2 wheel 1 2",   "2 button 4 down", "2 button 1 held", "2 key 256 down",
                         "2 focus maybe", "2 wheel 1.5",     "-1 key 1 down",   "2"};
    for (const char* line : bad) {
        std::vector<InputEvent> events;
        std::string error;
        EXPECT_FALSE(parse_input_script(std::string("1 wheel 1\n") + line + "\n", events, error)) << line;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}
