// The intro's whole start-up, pictures and music included, up to its first shown frame.
#include <cstdlib>

#include "driver/intro.h"
#include "first_frame_clock.h"
#include "platform/platform.h"

int main() {
    setup_platform();
    if (!start_intro()) return 1;
    present_frame();
    report_first_frame();
    std::_Exit(0);
}
