// Writes the intro's soundtrack module, composed and synthesised from code.
//
// Regenerate the shipped module (byte-identical on every run) with
//   cmake --build build --target regenerate_soundtrack
// which runs `compose_soundtrack fonts/selivorna-tumkari.xm` from the source folder, and the
// picture of the whole song with
//   cmake --build build --target soundtrack_picture
// (renders it with render_module and draws docs/song.png with sox).
#include <cstdio>

#include "compose.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.xm\n", argv[0]);
        return 2;
    }
    const XmModule module = compose_module();
    const std::string problem = xm_check(module);
    if (!problem.empty()) {
        std::fprintf(stderr, "compose_soundtrack: %s\n", problem.c_str());
        return 1;
    }
    if (!xm_write_file(module, argv[1])) {
        std::fprintf(stderr, "compose_soundtrack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
