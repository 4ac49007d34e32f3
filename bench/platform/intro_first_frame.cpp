// The intro's whole start-up, pictures and music included, up to the first shown frame that holds
// the scene: the first turn shows the black frame the display opened with and draws the scene,
// the next present shows it.
#include <cstdlib>

#include "driver/intro.h"
#include "first_frame_clock.h"
#include "platform/platform.h"

int main() {
    setup_platform();
    if (!start_intro()) return 1;
    frame_turn();
    present_frame();
    report_first_frame();
    std::_Exit(0);
}
