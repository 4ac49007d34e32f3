// The audio output (not built yet: reports an output without opening one).
#include "platform/platform.h"

int init_sound() { return 1; }
void release_sound() {}
