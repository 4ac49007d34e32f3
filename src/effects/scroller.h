// The scroller: the scroll text run right to left, one waving letter image per character.
#pragma once

#include "scene.h"

constexpr int SCROLL_TEXT_LENGTH = 884;  // characters in the scroll text

// The scroller's whole state; touched only by its steps, on the main thread.
struct Scroller {
    char scroll_text[SCROLL_TEXT_LENGTH + 1];  // the text shown, ASCII, NUL after the last character
    int text_cursor;                           // 1-based position of the next character to consume
    int next_letter_slot;                      // row the next letter takes, 0 follows 30
    int letter_gap;                            // rounded width of the last letter emitted, pixels
    int scroll_travel;                         // pixels scrolled since the last letter was emitted
    int scroll_speed;                          // pixels every letter moves left per frame
    SlotTable letter_slots;  // per row: sprite (-1 inactive), x, y, width, height, unused, transparency
};

extern Scroller scroller;

void scroller_reset_slots();       // every letter slot inactive
void scroller_build_text();        // joins the scroll text
void scroller_start();             // the counters at their start values
void scroller_emit();              // takes the next character when its turn has come
void scroller_advance();           // grows the distance scrolled since the last letter
void scroller_draw_slot(int row);  // sizes, draws and moves the letter in one row
