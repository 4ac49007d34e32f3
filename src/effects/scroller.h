// The scroller: the scroll text run right to left, one waving letter image per character.
#pragma once

void scroller_reset_slots();       // every letter slot inactive
void scroller_build_text();        // joins the scroll text
void scroller_start();             // the counters at their start values
void scroller_emit();              // takes the next character when its turn has come
void scroller_advance();           // grows the distance scrolled since the last letter
void scroller_draw_slot(int row);  // sizes, draws and moves the letter in one row
