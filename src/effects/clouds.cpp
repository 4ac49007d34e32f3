// The cloud field (not built yet: every step does nothing).
#include "effects/clouds.h"

void cloud_start() {}
void cloud_read_sprite_size() {}
void cloud_step(int) {}
