// The recorder's input script: every event form, blank lines and comments, and the malformed,
// out-of-order, oversized and hostile lines it refuses by their number in the file.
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
                         "2 focus maybe", "2 wheel 1.5",     "-1 key 1 down",   "2",
                         "2 wheel 1001"};
    for (const std::string line : bad) {
        std::vector<InputEvent> events;
        std::string error;
        // Comments and blank lines count: the bad line is the file's fourth.
        EXPECT_FALSE(
            parse_input_script(std::string("# turn one\n1 wheel 1\n\n") + line + "\n", events, error))
            << line;
        EXPECT_EQ(error.rfind("line 4: ", 0), 0u) << error;
    }
    // A NUL inside a number ends the C string, not the word.
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_FALSE(parse_input_script(std::string("2 wheel 1") + '\0' + "9\n", events, error));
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

TEST(InputScript, AnyWhiteSpaceMakesABlankLineOrSeparatesWords) {
    // Vertical tabs, form feeds and stray carriage returns are white space like spaces and tabs.
    const char* scripts[] = {"1 wheel 1\n\v\n", "1 wheel 1\n\f\n", "1 wheel 1\r\r\n\r\n",
                             "\v\f \t\r\n1\vwheel\f1\r\n", "1 wheel 1\n \v# a comment\n"};
    for (const char* script : scripts) {
        std::vector<InputEvent> events;
        std::string error;
        ASSERT_TRUE(parse_input_script(script, events, error)) << error;
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].turn, 1);
        EXPECT_EQ(events[0].kind, INPUT_WHEEL);
        EXPECT_EQ(events[0].a, 1);
    }
}

TEST(InputScript, RefusesATurnWhoseMotionOrWheelAddsUpPastOneEventsRange) {
    struct Case {
        std::string script;
        bool accepted;
        int bad_line;  // the line named when refused
    } cases[] = {
        {"2 motion 100000 0\n2 motion -100000 5\n2 motion 100000 0\n", true, 0},
        {"2 motion 100000 0\n3 motion 100000 0\n3 motion -1 0\n", true, 0},
        {"2 motion 60000 60000\n2 motion 60000 0\n", false, 2},
        {"2 motion 0 -60000\n2 wheel 5\n\n2 motion 0 -60000\n", false, 4},
        {"2 wheel 1000\n2 wheel -1000\n2 wheel 1000\n", true, 0},
        {"2 wheel 600\n2 key 1 down\n2 wheel 600\n", false, 3},
        {"2 wheel -1000\n2 wheel -1\n", false, 2},
    };
    for (const auto& c : cases) {
        std::vector<InputEvent> events;
        std::string error;
        EXPECT_EQ(parse_input_script(c.script, events, error), c.accepted) << c.script;
        if (!c.accepted) {
            EXPECT_EQ(error.rfind("line " + std::to_string(c.bad_line) + ": ", 0), 0u) << error;
        }
    }
    // Many lines of one turn, as a hostile script has them: refused, not added up until overflow.
    std::string many;
    for (int i = 0; i < 30000; ++i) many += "2 motion 100000 100000\n";
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_FALSE(parse_input_script(many, events, error));
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
}

TEST(InputScript, ErrorsQuoteAShortEscapedExcerpt) {
    // A terminal's control sequences and a long tail must not reach the user's terminal.
    const std::string hostile = "2 jump \x1b]0;owned\x07\x1b[2J\x7f\xff" + std::string(5000, 'z');
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_FALSE(parse_input_script("1 wheel 1\n" + hostile + "\n", events, error));
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    EXPECT_LT(error.size(), 200u);
    for (unsigned char c : error) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << static_cast<int>(c);
    EXPECT_NE(error.find("\\x1b]0;owned\\x07"), std::string::npos) << error;
}

TEST(InputScript, RefusesALongLineWithoutReadingItWhole) {
    // A source of 'x' without end: the parser must stop at the line limit, not wait for a line end.
    struct Endless : std::streambuf {
        char x = 'x';
        int_type underflow() override {
            setg(&x, &x, &x + 1);
            return 'x';
        }
    } endless;
    std::istream in(&endless);
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_FALSE(parse_input_script(in, events, error));
    EXPECT_EQ(error.rfind("line 1: longer than 1000 bytes", 0), 0u) << error;
    // A line just at the limit is still read.
    std::string at_limit = "1 wheel 1" + std::string(INPUT_MAX_LINE - 9, ' ') + "\n";
    EXPECT_TRUE(parse_input_script(at_limit, events, error)) << error;
}
