// The soundtrack (not built yet: every step does nothing).
#include "soundtrack/soundtrack.h"

void soundtrack_load() {}
void soundtrack_start() {}
void soundtrack_watch() {}
void soundtrack_restart() {}
