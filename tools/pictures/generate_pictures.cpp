// Draws every shipped picture into a directory (the intro's fonts/), optionally with a preview PNG.
//
// Usage: generate_pictures OUTPUT_DIR [--font FILE] [--sheet PREVIEW.png] [--icons ICON_DIR]
// The output depends on nothing but the font file: no clock, no outside random seed.
#include <cstdio>
#include <cstring>
#include <string>

#include "icon.h"
#include "pictures.h"

namespace {

// Every picture is drawn in memory before the first file is written, so a font failure leaves the
// directory untouched. The TIFFs go out one by one, followed by the preview sheet and icons if
// requested, both built from those same pictures. A failed write is remembered while the rest
// continue, and decides the exit status.
constexpr const char* DEFAULT_FONT = "/usr/share/fonts/opentype/cherrybomb/CherryBomb-Regular.otf";

bool write_one(const std::string& dir, const std::string& name, const RgbImage& image) {
    std::string path = dir + "/" + name;
    if (picture_write_tiff(path, image)) return true;
    std::fprintf(stderr, "pictures: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [--font FILE] [--sheet PREVIEW.png] [--icons ICON_DIR]\n",
                     argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    const char* font = DEFAULT_FONT;
    const char* sheet = nullptr;
    const char* icons = nullptr;
    // Options are read as name and value pairs; an unknown name is skipped with its value, a last
    // name without a value is ignored, and a repeated option takes its last value.
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--font") == 0) font = argv[i + 1];
        if (std::strcmp(argv[i], "--sheet") == 0) sheet = argv[i + 1];
        if (std::strcmp(argv[i], "--icons") == 0) icons = argv[i + 1];
    }

    LetterSet letters;
    // letters_draw prints its own error, so nothing is added here.
    if (!letters_draw(font, letters)) return 1;
    RgbImage glow = glow_draw_picture();
    RgbImage pointer = pointer_draw_picture();
    RgbImage cloud = cloud_draw_picture();
    RgbImage mountain = mountain_draw_picture();
    RgbImage backdrop = backdrop_draw_picture();

    // Each write stands left of && so that it still runs after an earlier failure; with ok first,
    // short-circuiting would skip the remaining files.
    bool ok = true;
    for (int i = 0; i < 26; ++i)
        ok = write_one(dir, std::string(1, static_cast<char>('a' + i)) + ".tif", letters.letters[i]) && ok;
    ok = write_one(dir, "{.tif", letters.blank) && ok;
    ok = write_one(dir, "bib5.tif", glow) && ok;
    ok = write_one(dir, "sup4.tif", pointer) && ok;
    ok = write_one(dir, "bulut1.tif", cloud) && ok;
    ok = write_one(dir, "dag.tif", mountain) && ok;
    ok = write_one(dir, "grad1.tif", backdrop) && ok;
    if (sheet != nullptr &&
        !picture_write_png(sheet, sheet_compose(letters, glow, pointer, cloud, mountain, backdrop))) {
        std::fprintf(stderr, "pictures: cannot write %s\n", sheet);
        ok = false;
    }
    // These five share one type, so their order must follow IconArt's fields; a swap would still
    // compile.
    if (icons != nullptr) ok = icons_write(icons, {backdrop, cloud, mountain, glow, pointer}) && ok;
    return ok ? 0 : 1;
}
