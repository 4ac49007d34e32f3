// The shipped pictures in fonts/: file format, sizes, keyed shapes, and byte-identical regeneration.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_read.h"
#include "platform/picture_decode.h"

namespace {

constexpr int MAX_SIDE = 8192;

std::vector<std::string> picture_names() {
    std::vector<std::string> names;
    for (char c = 'a'; c <= 'z'; ++c) names.push_back(std::string(1, c) + ".tif");
    for (const char* n : {"{.tif", "bib5.tif", "sup4.tif", "bulut1.tif", "dag.tif", "grad1.tif"})
        names.push_back(n);
    return names;
}

std::string fonts_dir() {
    const char* root = std::getenv("ZT_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/fonts";
}

// Loads a shipped picture the way the intro does: whole file, decoded, colour-keyed.
Picture load_keyed(const std::string& name) {
    std::vector<uint8_t> bytes;
    Picture picture;
    EXPECT_EQ(read_whole_file((fonts_dir() + "\\" + name).c_str(), PICTURE_FILE_LIMIT, 0, bytes),
              FILE_READ_OK)
        << name;
    EXPECT_TRUE(decode_picture(bytes.data(), bytes.size(), true, MAX_SIDE, picture)) << name;
    apply_colour_key(picture);
    return picture;
}

bool opaque(const Picture& p, int x, int y) {
    return p.rgba[(static_cast<size_t>(y) * p.width + x) * 4 + 3] != 0;
}

// Sizes of the 4-connected transparent regions that do not reach the picture's border: holes
// inside the drawing (a letter's counters, or specks where the colour key punched through).
std::vector<int> enclosed_transparent_regions(const Picture& p) {
    std::vector<int> label(static_cast<size_t>(p.width) * p.height, 0);
    std::vector<int> sizes;
    std::vector<int> stack;
    for (int start = 0; start < p.width * p.height; ++start) {
        if (label[start] != 0 || opaque(p, start % p.width, start / p.width)) continue;
        int size = 0;
        bool border = false;
        stack.push_back(start);
        label[start] = 1;
        while (!stack.empty()) {
            int k = stack.back();
            stack.pop_back();
            ++size;
            int x = k % p.width;
            int y = k / p.width;
            border = border || x == 0 || y == 0 || x == p.width - 1 || y == p.height - 1;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= p.width || n[1] >= p.height) continue;
                int nk = n[1] * p.width + n[0];
                if (label[nk] == 0 && !opaque(p, n[0], n[1])) {
                    label[nk] = 1;
                    stack.push_back(nk);
                }
            }
        }
        if (!border) sizes.push_back(size);
    }
    return sizes;
}

int bright_pixels_beside_transparent(const Picture& p) {
    int n = 0;
    for (int y = 1; y + 1 < p.height; ++y) {
        for (int x = 1; x + 1 < p.width; ++x) {
            const uint8_t* c = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            bool bright = std::max({c[0], c[1], c[2]}) > 96;
            bool beside =
                !opaque(p, x - 1, y) || !opaque(p, x + 1, y) || !opaque(p, x, y - 1) || !opaque(p, x, y + 1);
            n += bright && beside;
        }
    }
    return n;
}

bool border_transparent(const Picture& p) {
    for (int x = 0; x < p.width; ++x) {
        if (opaque(p, x, 0) || opaque(p, x, p.height - 1)) return false;
    }
    for (int y = 0; y < p.height; ++y) {
        if (opaque(p, 0, y) || opaque(p, p.width - 1, y)) return false;
    }
    return true;
}

int count_opaque(const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) n += opaque(p, x, y);
    }
    return n;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(Pictures, EveryFileIsAnRgbDeflateTiffWithoutAlpha) {
    for (const std::string& name : picture_names()) {
        SCOPED_TRACE(name);
        TIFF* tiff = TIFFOpen((fonts_dir() + "/" + name).c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        uint16_t compression = 0, samples = 0, bits = 0, photometric = 0, extra_count = 0;
        uint16_t* extra = nullptr;
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
        EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
        EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
        EXPECT_EQ(samples, 3);
        EXPECT_EQ(bits, 8);
        EXPECT_EQ(extra_count, 0);
        TIFFClose(tiff);
    }
}

TEST(Pictures, LettersShareOneHeightAndAreSolidInside) {
    const Picture blank = load_keyed("{.tif");
    const int height = blank.height;
    EXPECT_GE(height, 40);
    EXPECT_LE(height, 64);
    EXPECT_GT(blank.width, 0);
    EXPECT_EQ(count_opaque(blank), 0) << "the blank letter is wholly transparent";
    int narrowest = 1 << 30;
    int widest = 0;
    for (char c = 'a'; c <= 'z'; ++c) {
        SCOPED_TRACE(std::string(1, c));
        const Picture letter = load_keyed(std::string(1, c) + ".tif");
        ASSERT_EQ(letter.height, height);
        narrowest = std::min(narrowest, letter.width);
        widest = std::max(widest, letter.width);
        EXPECT_TRUE(border_transparent(letter));
        EXPECT_GT(count_opaque(letter), letter.width * letter.height / 8);
        // The only holes are the glyph's counters; a pure-black pixel inside the body would add one.
        const int counters = c == 'b' ? 2 : (std::string("adopqr").find(c) != std::string::npos ? 1 : 0);
        EXPECT_EQ(enclosed_transparent_regions(letter).size(), static_cast<size_t>(counters));
        // The key's edge runs through the dark rim only: no bright fill pixel touches a
        // transparent one, so nothing of the fill was keyed away.
        EXPECT_EQ(bright_pixels_beside_transparent(letter), 0);
    }
    EXPECT_LT(narrowest * 2, widest) << "the widths follow the glyphs";
}

TEST(Pictures, EffectPicturesHaveTheirSizesAndKeyedShapes) {
    const Picture glow = load_keyed("bib5.tif");
    const Picture pointer = load_keyed("sup4.tif");
    const Picture cloud = load_keyed("bulut1.tif");
    ASSERT_EQ(glow.width, 128);
    ASSERT_EQ(glow.height, 128);
    ASSERT_EQ(pointer.width, pointer.height);
    ASSERT_GE(pointer.width, 32);
    ASSERT_LE(pointer.width, 64);
    ASSERT_EQ(cloud.width, 256);
    ASSERT_EQ(cloud.height, 128);
    for (const Picture* p : {&glow, &pointer, &cloud}) {
        // Each stands free on its key: transparent border, opaque middle, no specks inside.
        EXPECT_TRUE(border_transparent(*p));
        EXPECT_TRUE(opaque(*p, p->width / 2, p->height / 2));
        EXPECT_TRUE(enclosed_transparent_regions(*p).empty());
    }
    // The pointer's spark is centred: its opaque pixels balance on the picture's centre.
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < pointer.height; ++y) {
        for (int x = 0; x < pointer.width; ++x) {
            if (opaque(pointer, x, y)) sx += x + 0.5, sy += y + 0.5, ++n;
        }
    }
    EXPECT_NEAR(sx / n, pointer.width / 2.0, 0.5);
    EXPECT_NEAR(sy / n, pointer.height / 2.0, 0.5);
}

TEST(Pictures, MountainIsOpaqueBelowItsRidgeAndBackdropHasNoTransparentPixel) {
    const Picture mountain = load_keyed("dag.tif");
    ASSERT_EQ(mountain.width, 256);
    ASSERT_EQ(mountain.height, 64);
    int standing = 0;
    for (int x = 0; x < mountain.width; ++x) {
        int y = 0;
        while (y < mountain.height && !opaque(mountain, x, y)) ++y;
        standing += y < mountain.height;
        for (; y < mountain.height; ++y)
            ASSERT_TRUE(opaque(mountain, x, y)) << "hole below the ridge at " << x;
    }
    EXPECT_GT(standing, 200);

    const Picture backdrop = load_keyed("grad1.tif");
    ASSERT_EQ(backdrop.width, 800);
    ASSERT_EQ(backdrop.height, 600);
    EXPECT_EQ(count_opaque(backdrop), 800 * 600);
}

TEST(Pictures, RegenerationReproducesTheCommittedFilesByteForByte) {
    std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("zt_pictures_" + std::to_string(getpid()));
    std::filesystem::create_directories(out);
    std::string command = std::string("'") + ZT_PICTURE_GENERATOR + "' '" + out.string() + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    for (const std::string& name : picture_names()) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> committed = file_bytes(fonts_dir() + "/" + name);
        ASSERT_FALSE(committed.empty());
        EXPECT_TRUE(file_bytes((out / name).string()) == committed);
    }
    std::filesystem::remove_all(out);
}
