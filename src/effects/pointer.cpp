// The pointer, glow and mountain (not built yet: every step does nothing).
#include "effects/pointer.h"

void pointer_start() {}
void mountain_start() {}
void scene_clock_check() {}
void pointer_update() {}
void mountain_draw() {}
void pointer_draw() {}
void glow_draw() {}
