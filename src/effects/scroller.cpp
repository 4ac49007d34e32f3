// The scroller (not built yet: every step does nothing).
#include "effects/scroller.h"

void scroller_reset_slots() {}
void scroller_build_text() {}
void scroller_start() {}
void scroller_emit() {}
void scroller_advance() {}
void scroller_draw_slot(int) {}
