// The shipped pictures in fonts/: file format, sizes, keyed shapes, and byte-identical regeneration.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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

std::string icons_dir() {
    const char* root = std::getenv("ZT_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/packaging/icons";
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

double luminance(const uint8_t* c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

double luminance_at(const Picture& p, int x, int y) {
    return luminance(&p.rgba[(static_cast<size_t>(y) * p.width + x) * 4]);
}

// Fewest pixels (4-connected steps) from any bright pixel to a transparent one: how thick the
// dark rim is that the key's edge runs through.
int rim_thickness(const Picture& p) {
    std::vector<int> steps(static_cast<size_t>(p.width) * p.height, 1 << 20);
    std::vector<int> queue;
    for (int k = 0; k < p.width * p.height; ++k) {
        if (!opaque(p, k % p.width, k / p.width)) steps[k] = 0, queue.push_back(k);
    }
    for (size_t head = 0; head < queue.size(); ++head) {
        const int k = queue[head];
        const int x = k % p.width, y = k / p.width;
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= p.width || n[1] >= p.height) continue;
            const int nk = n[1] * p.width + n[0];
            if (steps[nk] > steps[k] + 1) steps[nk] = steps[k] + 1, queue.push_back(nk);
        }
    }
    int thinnest = 1 << 20;
    for (int k = 0; k < p.width * p.height; ++k) {
        const uint8_t* c = &p.rgba[static_cast<size_t>(k) * 4];
        if (std::max({c[0], c[1], c[2]}) > 96) thinnest = std::min(thinnest, steps[k]);
    }
    return thinnest;
}

// The letter as the scroller draws it at its flattest, a third of its height: sampled bilinearly
// at pixel centres, colour and key interpolated together, blended over a plain background of
// luminance `back`. Returns the luminance of every drawn pixel, row by row.
std::vector<double> flattened_over(const Picture& p, int height, double back) {
    std::vector<double> out(static_cast<size_t>(p.width) * height);
    for (int j = 0; j < height; ++j) {
        const double v = (j + 0.5) * p.height / height - 0.5;
        const int v0 = static_cast<int>(std::floor(v));
        const double f = v - v0;
        const int rows[2] = {std::clamp(v0, 0, p.height - 1), std::clamp(v0 + 1, 0, p.height - 1)};
        for (int x = 0; x < p.width; ++x) {
            double colour = 0, alpha = 0;
            for (int r = 0; r < 2; ++r) {
                const double w = r == 0 ? 1 - f : f;
                colour += w * luminance_at(p, x, rows[r]);
                alpha += w * (opaque(p, x, rows[r]) ? 1.0 : 0.0);
            }
            out[static_cast<size_t>(j) * p.width + x] = colour * alpha + back * (1 - alpha);
        }
    }
    return out;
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
        // The face's counters are small and the outline fills them: any enclosed transparent
        // pixel would be a speck of sky inside the letter.
        EXPECT_TRUE(enclosed_transparent_regions(letter).empty());
        // The key's edge runs through the dark rim only: no bright fill pixel touches a
        // transparent one, so nothing of the fill was keyed away.
        EXPECT_EQ(bright_pixels_beside_transparent(letter), 0);
        // The rim is heavy: three pixels or more between the fill and the key.
        EXPECT_GE(rim_thickness(letter), 3);
        // The fill stays warm up to its top: nothing of it is near-white like the clouds.
        for (size_t i = 0; i < letter.rgba.size(); i += 4) {
            const uint8_t* c = &letter.rgba[i];
            if (c[3] != 0 && luminance(c) > 150) {
                ASSERT_LT(c[2], c[0] * 0.7) << "a pale pixel in the fill";
            }
        }
        // Flattened to a third of its height over a bright cloud, every column still meets a dark
        // edge before the fill: the outline carries the letter over any background.
        constexpr double CLOUD = 155;
        const std::vector<double> flat = flattened_over(letter, height / 3, CLOUD);
        int bare = 0;
        for (int x = 0; x < letter.width; ++x) {
            for (int direction : {1, -1}) {
                double darkest = CLOUD;
                for (int k = 0; k < height / 3; ++k) {
                    const int j = direction > 0 ? k : height / 3 - 1 - k;
                    const double l = flat[static_cast<size_t>(j) * letter.width + x];
                    if (l > CLOUD + 10) {
                        bare += darkest > CLOUD - 50;
                        break;
                    }
                    darkest = std::min(darkest, l);
                }
            }
        }
        EXPECT_EQ(bare, 0) << "fill meets the cloud without a dark edge between them";
    }
    EXPECT_GE(widest - narrowest, height / 5) << "the widths follow the glyphs";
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

// The glow stands mirrored from the pointer, which starts at (300, 480) and sways 50 px either
// way: its picture's top left lies near (500, 120). Where the key cuts it off it must read as the
// sky behind it, not as the edge of a plate.
TEST(Pictures, GlowEndsInTheSkyAndStaysAStar) {
    const Picture glow = load_keyed("bib5.tif");
    const Picture sky = load_keyed("grad1.tif");
    ASSERT_EQ(sky.width, 800);
    std::vector<double> row_median(sky.height);
    for (int y = 0; y < sky.height; ++y) {
        std::vector<double> row(sky.width);
        for (int x = 0; x < sky.width; ++x) row[x] = luminance_at(sky, x, y);
        std::nth_element(row.begin(), row.begin() + sky.width / 2, row.end());
        row_median[y] = row[sky.width / 2];
    }
    for (const int top : {70, 120, 170}) {
        SCOPED_TRACE("top " + std::to_string(top));
        const int left = 500;
        double steepest = 0;
        for (int y = -1; y < glow.height; ++y) {
            for (int x = -1; x < glow.width; ++x) {
                for (const auto& d : {std::pair{1, 0}, std::pair{0, 1}}) {
                    const int x2 = x + d.first, y2 = y + d.second;
                    auto inside = [&](int i, int j) {
                        return i >= 0 && j >= 0 && i < glow.width && j < glow.height && opaque(glow, i, j);
                    };
                    const bool a = inside(x, y), b = inside(x2, y2);
                    if (a == b) continue;
                    const int gx = a ? x : x2, gy = a ? y : y2;  // the glow's pixel
                    const int sx = a ? x2 : x, sy = a ? y2 : y;  // the sky beside it
                    const double back = luminance_at(sky, left + sx, top + sy);
                    if (back > row_median[top + sy] + 12) continue;  // a star of the backdrop
                    steepest = std::max(steepest, std::fabs(luminance_at(glow, gx, gy) - back));
                }
            }
        }
        EXPECT_LE(steepest, 20.0) << "the glow's edge steps out of the sky";
    }
    double brightest = 0;
    for (int y = 0; y < glow.height; ++y)
        for (int x = 0; x < glow.width; ++x) brightest = std::max(brightest, luminance_at(glow, x, y));
    EXPECT_GE(brightest, 250.0) << "the star's heart is white";
    EXPECT_LT(count_opaque(glow), glow.width * glow.height / 6) << "a plate, not a star";
}

// The clouds are drawn half transparent over each other: a dark rim would show as contour lines,
// and a ruler-straight base as a cut.
TEST(Pictures, CloudHasALightRimAndAnUnevenBase) {
    const Picture cloud = load_keyed("bulut1.tif");
    std::vector<double> levels;
    for (int y = 0; y < cloud.height; ++y) {
        for (int x = 0; x < cloud.width; ++x) {
            if (opaque(cloud, x, y)) levels.push_back(luminance_at(cloud, x, y));
        }
    }
    ASSERT_FALSE(levels.empty());
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_GE(*std::min_element(levels.begin(), levels.end()), median / 2);

    std::vector<int> lowest;  // the lowest opaque row of each column the cloud stands in
    for (int x = 0; x < cloud.width; ++x) {
        for (int y = cloud.height - 1; y >= 0; --y) {
            if (opaque(cloud, x, y)) {
                lowest.push_back(y);
                break;
            }
        }
    }
    ASSERT_GT(lowest.size(), 100u);
    const auto middle_begin = lowest.begin() + lowest.size() / 5;
    const auto middle_end = lowest.end() - lowest.size() / 5;
    const auto [low, high] = std::minmax_element(middle_begin, middle_end);
    EXPECT_GE(*high - *low, 8) << "the base is cut straight";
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
    std::filesystem::create_directories(out / "icons");
    std::string command = std::string("'") + ZT_PICTURE_GENERATOR + "' '" + out.string() + "' --icons '" +
                          (out / "icons").string() + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    for (const std::string& name : picture_names()) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> committed = file_bytes(fonts_dir() + "/" + name);
        ASSERT_FALSE(committed.empty());
        EXPECT_TRUE(file_bytes((out / name).string()) == committed);
    }
    // The icon at each size: an RGBA PNG of that side, as committed.
    for (int side : {48, 128, 256}) {
        const std::string name = "zorva-telik-" + std::to_string(side) + ".png";
        SCOPED_TRACE(name);
        std::vector<uint8_t> committed = file_bytes(icons_dir() + "/" + name);
        ASSERT_GE(committed.size(), 33u);
        auto be32 = [&](size_t at) {
            return committed[at] << 24 | committed[at + 1] << 16 | committed[at + 2] << 8 | committed[at + 3];
        };
        EXPECT_EQ(be32(16), side);
        EXPECT_EQ(be32(20), side);
        EXPECT_EQ(committed[24], 8) << "bits per channel";
        EXPECT_EQ(committed[25], 6) << "colour type RGBA";
        EXPECT_TRUE(file_bytes((out / "icons" / name).string()) == committed);
    }
    std::filesystem::remove_all(out);
}
