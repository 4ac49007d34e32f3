// The browser build has no SDL: see ../SDL.h.
#pragma once
#include "../SDL.h"
