// The recorder's input script: every event form, comments, and malformed or out-of-order lines
// named by their number in the file.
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
        // Comments and blank lines count: the bad line is the file's fourth.
        EXPECT_FALSE(
            parse_input_script(std::string("# turn one\n1 wheel 1\n\n") + line + "\n", events, error))
            << line;
        EXPECT_EQ(error.rfind("line 4: ", 0), 0u) << error;
    }
}

TEST(InputScript, LinesMustBeInTurnOrder) {
    struct Case {
        const char* script;
        const char* error;  // the start of the error, empty when the script is accepted
    } cases[] = {
        {"2 wheel 1\n2 wheel -1\n3 key 1 down\n", ""},  // a turn may have several lines
        {"5 wheel 1\n# back in time\n4 wheel 1\n", "line 3: turn 4 comes after turn 5"},
        {"1 wheel 1\n7 key 1 down\n\n6 key 1 up\n", "line 4: turn 6 comes after turn 7"},
    };
    for (const Case& c : cases) {
        std::vector<InputEvent> events;
        std::string error;
        EXPECT_EQ(parse_input_script(c.script, events, error), *c.error == '\0') << c.script;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}
