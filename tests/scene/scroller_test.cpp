// The scroller: its text, the timing of letters and control digits, the ring of rows, the quads.
#include "effects/scroller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/intro.h"
#include "standin.h"

namespace {

// The scene as start-up leaves it, every letter image w x h pixels; the start-up calls dropped.
void start_scroller(int w, int h) {
    standin_reset();
    for (int n = 0; n <= 26; ++n) {
        standin.sprite_w[n] = w;
        standin.sprite_h[n] = h;
    }
    ASSERT_TRUE(start_intro());
    standin.calls.clear();
}

// One turn of the frame loop. Returns the character the scroller consumed, or 0 when none was.
char scroller_frame() {
    const int before = scroller.text_cursor;
    frame_turn();
    const int after = scroller.text_cursor;
    return after != before ? scroller.scroll_text[after - 2] : 0;
}

// The recorded calls about letters: their sprite sizes and their quads (numbers 0 to 26).
std::vector<Call> letter_calls(const std::string& only = "") {
    std::vector<Call> out;
    for (const Call& c : standin.calls)
        if ((only.empty() || c.op == only) &&
            (c.op == "sprite_width" || c.op == "sprite_height" || c.op == "size_quad" ||
             c.op == "draw_quad") &&
            c.number(0) <= 26)
            out.push_back(c);
    return out;
}

// Places a letter by hand into row.
void put_letter(int row, float sprite, float x, float w) {
    float* r = scroller.letter_slots.rows[row];
    r[0] = sprite;
    r[1] = x;
    r[2] = 300.0f;
    r[3] = w;
    r[4] = 10.0f;
    r[6] = 255.0f;
}

// 1-based position of the first occurrence of s in the scroll text.
int position_of(const char* s) {
    return static_cast<int>(std::string_view(scroller.scroll_text).find(s)) + 1;
}

struct Consumed {
    int frame;
    char c;
    int speed;  // scroll_speed after the frame
    bool operator==(const Consumed&) const = default;
};

// Runs frames 1 to n and lists the frames that consumed a character.
std::vector<Consumed> consumed_over(int frames) {
    std::vector<Consumed> out;
    for (int f = 1; f <= frames; ++f)
        if (char c = scroller_frame()) out.push_back({f, c, scroller.scroll_speed});
    return out;
}

// Lengths of the runs of two or more spaces in text[begin, end).
std::vector<int> space_runs(const char* text, int begin, int end) {
    std::vector<int> runs;
    for (int i = begin; i < end;) {
        int j = i;
        while (j < end && text[j] == ' ') ++j;
        if (j - i >= 2) runs.push_back(j - i);
        i = j > i ? j : i + 1;
    }
    return runs;
}

}  // namespace

TEST(ScrollText, IsTheThreePiecesCharacterExact) {
    start_scroller(10, 10);
    const char* t = scroller.scroll_text;
    ASSERT_EQ(std::strlen(t), 884u);
    uint32_t hash = 0x811c9dc5u;  // FNV-1a over the whole text
    for (int i = 0; i < 884; ++i) {
        char c = t[i];
        EXPECT_TRUE((c >= 'a' && c <= 'z') || c == ' ' || (c >= '2' && c <= '9')) << "at " << i;
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193u;
    }
    EXPECT_EQ(hash, 0x510dc0b4u);
    EXPECT_EQ(space_runs(t, 0, 244), (std::vector<int>{23, 4, 2, 7}));
    EXPECT_EQ(space_runs(t, 244, 592), (std::vector<int>{11, 10, 4, 5, 4, 4, 4, 2, 3, 2, 8}));
    EXPECT_EQ(space_runs(t, 592, 884), (std::vector<int>{6, 2, 15, 18}));
    EXPECT_EQ(std::string(t + 592, 2), " 7");  // the third piece begins and ends with one space
    EXPECT_EQ(std::string(t + 882, 2), "4 ");
}

TEST(Scroller, FirstFramesTakeTheTwoThenBlanksThenTheFourBeforeTheFirstWord) {
    start_scroller(8, 10);  // gap 8 at speed 4: 8 is not greater, so a letter every third frame
    std::vector<Consumed> expected = {{1, '2', 4}};
    for (int k = 0; k < 23; ++k) expected.push_back({2 + 3 * k, ' ', 4});
    expected.push_back({71, '4', 6});
    expected.push_back({72, 'm', 6});

    standin.calls.clear();
    EXPECT_EQ(scroller_frame(), '2');
    EXPECT_TRUE(standin_calls("sprite_width").empty());  // the digit emitted nothing
    EXPECT_EQ(scroller.letter_slots.rows[1][0], -1.0f);
    EXPECT_EQ(scroller_frame(), ' ');
    EXPECT_EQ(scroller.letter_slots.rows[1][0], 26.0f);  // the first blank letter, in row 1
    EXPECT_EQ(scroller.next_letter_slot, 2);

    start_scroller(8, 10);
    EXPECT_EQ(consumed_over(72), expected);
}

TEST(Scroller, OneLettersQuadFollowsTheFormulasWithTheDrawBeforeTheMove) {
    start_scroller(30, 45);
    scroller_frame();
    standin.calls.clear();
    scroller_frame();  // the first blank letter at x 800, y 300
    // height round((sin(16) + 2) * 15) = round(25.68) = 26; x round(800 + sin(10) * 10) = 795;
    // y round(300 + 22.5) = 322, the tie going to even.
    EXPECT_EQ(letter_calls(), (std::vector<Call>{{"sprite_width", {26}},
                                                 {"sprite_height", {26}},
                                                 {"size_quad", {26, 30, 26}},
                                                 {"draw_quad", {26, 795, 322, 255}}}));
    EXPECT_EQ(scroller.letter_slots.rows[1][1], 796.0f);
    EXPECT_FLOAT_EQ(scroller.letter_slots.rows[1][2], 298.997192f);  // 300 + sin(796 / 80) * 2
}

TEST(Scroller, DigitRunsTakeAFrameEachAndTheLastSpeedStays) {
    struct Case {
        const char* run;
        std::vector<int> moves;
    };
    for (const Case& k : {Case{"987654", {11, 10, 9, 8, 7, 6}}, Case{"6543", {8, 7, 6, 5}}}) {
        start_scroller(10, 10);
        put_letter(0, 0.0f, 400.0f, 10.0f);
        scroller.text_cursor = position_of(k.run);
        scroller.scroll_travel = 5;
        std::vector<int> moves;
        for (size_t f = 0; f < k.moves.size(); ++f) {
            float x = scroller.letter_slots.rows[0][1];
            EXPECT_EQ(scroller_frame(), k.run[f]);
            moves.push_back(static_cast<int>(x - scroller.letter_slots.rows[0][1]));
        }
        EXPECT_EQ(moves, k.moves) << k.run;
        EXPECT_EQ(scroller.next_letter_slot, 1) << "no letter during " << k.run;
        char next = scroller.scroll_text[scroller.text_cursor - 1];
        EXPECT_EQ(scroller_frame(), next);  // the next letter follows one frame after the run
        EXPECT_EQ(scroller.next_letter_slot, 2);
        EXPECT_EQ(scroller.scroll_speed, k.moves.back());
    }
}

TEST(Scroller, TheFinalSpaceIsShownThenTheTextStartsAgainAtTheTwo) {
    start_scroller(10, 10);
    scroller.text_cursor = 883;  // the closing "4 "
    scroller.scroll_travel = 5;
    EXPECT_EQ(consumed_over(4), (std::vector<Consumed>{{1, '4', 6}, {2, ' ', 6}, {4, '2', 4}}));
    EXPECT_EQ(scroller.text_cursor, 2);
    EXPECT_EQ(scroller.letter_slots.rows[1][0], 26.0f);
}

TEST(Scroller, RowsAreTakenInRingOrderAndAReusedRowDropsTheOldestLetter) {
    start_scroller(1, 10);  // gap 1: a letter every frame, so 31 stay on the screen
    std::vector<int> rows, expected;
    for (int r = 1; r <= 30; ++r) expected.push_back(r);
    expected.push_back(0);
    expected.push_back(1);
    while (rows.size() < 31) {
        int row = scroller.next_letter_slot;
        char c = scroller_frame();
        if (c && (c < '1' || c > '9')) rows.push_back(row);
    }
    for (auto& r : scroller.letter_slots.rows) ASSERT_GE(r[0], 0.0f);  // all 31 rows on the screen
    int oldest_x = static_cast<int>(scroller.letter_slots.rows[1][1]);
    ASSERT_GT(oldest_x, 0);

    while (rows.size() < 32) {
        int row = scroller.next_letter_slot;
        standin.calls.clear();
        char c = scroller_frame();
        if (c && (c < '1' || c > '9')) rows.push_back(row);
    }
    EXPECT_EQ(rows, expected);
    std::vector<Call> draws = letter_calls("draw_quad");
    EXPECT_EQ(draws.size(), 31u);
    for (const Call& d : draws) {  // a letter 1 px wide is drawn at its whole x
        EXPECT_FALSE(d.refused);
        EXPECT_NE(d.number(1), oldest_x) << ::testing::PrintToString(d);
    }
    EXPECT_EQ(scroller.letter_slots.rows[1][1], 800.0f - static_cast<float>(scroller.scroll_speed));
}

TEST(Scroller, ALetterWithoutAPictureLetsTheNextCharacterFollowNextFrame) {
    start_scroller(10, 10);
    standin.sprite_w[12] = standin.sprite_h[12] = 0;  // "m" failed to load
    scroller.text_cursor = position_of("merhabalar");
    scroller.scroll_travel = 5;
    standin.calls.clear();
    EXPECT_EQ(consumed_over(2), (std::vector<Consumed>{{1, 'm', 4}, {2, 'e', 4}}));
    EXPECT_EQ(letter_calls("size_quad").front(), (Call{"size_quad", {12, 0, 0}}));
}

TEST(Scroller, ALetterLeavesOnlyOnceWhollyPastTheLeftEdge) {
    struct Case {
        float w, x;  // width, x before a move of 4
        bool stays;
    };
    for (const Case& k : {Case{20, -16, true}, Case{20, -17, false}, Case{0, 4, true}, Case{0, 3, false}}) {
        start_scroller(10, 10);
        put_letter(7, 4.0f, k.x, k.w);
        scroller_draw_slot(7);
        EXPECT_EQ(scroller.letter_slots.rows[7][0] >= 0.0f, k.stays) << "w " << k.w << " x " << k.x;
    }
}

TEST(Scroller, WithoutAQuadPassLettersStayAndEmissionStopsAfterOneLetter) {
    start_scroller(10, 10);
    put_letter(0, 0.0f, 400.0f, 10.0f);
    scroller.text_cursor = position_of("987654");
    scroller.scroll_travel = 5;
    standin.begin_quads_result = 0;
    for (int f = 0; f < 9; ++f) frame_turn();
    EXPECT_EQ(scroller.scroll_speed, 6);
    EXPECT_EQ(scroller.text_cursor, position_of("987654") + 7);  // six digits and one letter
    EXPECT_EQ(scroller.next_letter_slot, 2);
    EXPECT_EQ(scroller.scroll_travel, 0);
    EXPECT_EQ(scroller.letter_slots.rows[0][1], 400.0f);
    EXPECT_EQ(scroller.letter_slots.rows[1][1], 800.0f);
    EXPECT_TRUE(standin_calls("size_quad").empty());
    EXPECT_TRUE(standin_calls("draw_quad").empty());
}
