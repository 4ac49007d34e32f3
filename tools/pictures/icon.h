// The application icon, drawn from the scene's own pictures.
#pragma once

#include <string>

#include "canvas.h"

// The pictures the icon is made of.
struct IconArt {
    const RgbImage& backdrop;
    const RgbImage& cloud;
    const RgbImage& mountain;
    const RgbImage& glow;
    const RgbImage& pointer;
};

// Writes DIR/zorva-telik-48.png, -128.png and -256.png (8-bit RGBA, transparent outside the
// rounded square). False, with a message on stderr, when one cannot be written.
bool icons_write(const std::string& dir, const IconArt& art);
