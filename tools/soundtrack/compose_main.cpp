// Writes the intro's soundtrack module, composed and synthesised from code.
//
// Regenerate the shipped module (byte-identical on every run) with
//   cmake --build build --target regenerate_soundtrack
// which runs `compose_soundtrack fonts/selivorna-tumkari.xm` from the source folder, and the
// picture of the whole song with
//   cmake --build build --target soundtrack_picture
// (renders it with render_module and draws docs/song.png with sox).
//
// `compose_soundtrack --stems DIR` writes instead one module per voice, DIR/VOICE.xm, in which
// only that voice sounds: the stems that tools/soundtrack/mix_report.sh measures.
#include <cstdio>
#include <cstring>
#include <string>

#include "compose.h"

namespace {

int write_stems(const XmModule& module, const std::string& dir) {
    for (const ComposeVoice& voice : compose_voices()) {
        const std::string path = dir + "/" + voice.name + ".xm";
        if (!xm_write_file(compose_solo(module, voice), path)) {
            std::fprintf(stderr, "compose_soundtrack: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool stems = argc == 3 && std::strcmp(argv[1], "--stems") == 0;
    if (argc != 2 && !stems) {
        std::fprintf(stderr, "usage: %s OUTPUT.xm | --stems DIR\n", argv[0]);
        return 2;
    }
    const XmModule module = compose_module();
    const std::string problem = xm_check(module);
    if (!problem.empty()) {
        std::fprintf(stderr, "compose_soundtrack: %s\n", problem.c_str());
        return 1;
    }
    if (stems) return write_stems(module, argv[2]);
    if (!xm_write_file(module, argv[1])) {
        std::fprintf(stderr, "compose_soundtrack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
