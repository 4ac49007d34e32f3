// The pixel contract of the back buffer: clearing, colour key, transparency, quad geometry, backdrop.
#include <libmodplug/modplug.h>
#include <tiffio.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "display_fixture.h"
#include "platform/picture_decode.h"

namespace {

constexpr uint32_t GREEN = 0x0000FF00;  // a back-buffer colour no fixture texel has

// Every pixel of a and b that differs, counted.
int differing(const Pixels& a, const Pixels& b) {
    int n = 0;
    for (size_t i = 0; i < a.xrgb.size(); ++i) n += a.xrgb[i] != b.xrgb[i];
    return n;
}

// A TIFF of a few kilobytes whose header states a side x side gray picture. Its one strip holds a
// single row: the rest decodes transparent black, at the stated size.
std::string claimed_tiff(const std::string& name, uint32_t side) {
    const std::string path = scratch_dir() + "zt_" + name + ".tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    if (tiff == nullptr) return path;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
    std::vector<uint8_t> row(side, 0x80);
    EXPECT_GE(TIFFWriteRawStrip(tiff, 0, row.data(), static_cast<tmsize_t>(row.size())), 0);
    TIFFClose(tiff);
    return path;
}

// Writes the picture as a deflated 8-bit RGB TIFF of one strip. A damaged one has noise for its
// compressed pixels (the header reads, the pixels fail); a noted one carries a tag no reader knows
// (libtiff warns while reading the header).
std::string write_tiff(const std::string& name, const Pixels& p, bool damaged, bool noted) {
    const std::string path = scratch_dir() + "zt_" + name + ".tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    if (tiff == nullptr) return path;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(p.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(p.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(p.height));
    if (noted) TIFFSetField(tiff, TIFFTAG_SOFTWARE, "zt");  // renumbered below
    std::vector<uint8_t> rgb;
    for (uint32_t c : p.xrgb) rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    if (damaged) {
        std::vector<uint8_t> noise(64);
        for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);
        EXPECT_GE(TIFFWriteRawStrip(tiff, 0, noise.data(), static_cast<tmsize_t>(noise.size())), 0);
    } else {
        EXPECT_GE(TIFFWriteEncodedStrip(tiff, 0, rgb.data(), static_cast<tmsize_t>(rgb.size())), 0);
    }
    TIFFClose(tiff);
    if (noted) {
        // The Software tag (305) becomes a private number (65000) in the file's one directory.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto u16 = [&](size_t at) { return uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8; };
        const size_t ifd = uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8 | uint8_t(bytes[6]) << 16;
        for (int e = 0; e < u16(ifd); ++e) {
            const size_t at = ifd + 2 + 12 * static_cast<size_t>(e);
            if (u16(at) != 305) continue;
            file.seekp(static_cast<std::streamoff>(at));
            file.put(char(0xE8)).put(char(0xFD));
        }
    }
    return path;
}

// The frame on any screen: the largest centred 4:3 rectangle, enlarged by the largest whole
// factor without filtering (within the largest texture) and only the rest with filtering.
TEST(OutputFit, LargestCentredFourByThreeAndItsWholeFactor) {
    const struct {
        int out_w, out_h, max_side;
        SDL_Rect frame;
        int factor;
    } cases[] = {
        {800, 600, 16384, {0, 0, 800, 600}, 1},       {1920, 1080, 16384, {240, 0, 1440, 1080}, 1},
        {2560, 1440, 16384, {320, 0, 1920, 1440}, 2}, {1600, 1200, 16384, {0, 0, 1600, 1200}, 2},
        {3840, 2160, 16384, {480, 0, 2880, 2160}, 3}, {1280, 1024, 16384, {0, 32, 1280, 960}, 1},
        {2400, 3000, 16384, {0, 600, 2400, 1800}, 3}, {7680, 4320, 4096, {960, 0, 5760, 4320}, 5},
        {640, 480, 16384, {0, 0, 640, 480}, 1},       {801, 601, 16384, {0, 0, 801, 600}, 1},
    };
    for (const auto& c : cases) {
        const OutputFit fit = fit_output(c.out_w, c.out_h, c.max_side);
        EXPECT_EQ(fit.frame.x, c.frame.x) << c.out_w << " x " << c.out_h;
        EXPECT_EQ(fit.frame.y, c.frame.y) << c.out_w << " x " << c.out_h;
        EXPECT_EQ(fit.frame.w, c.frame.w) << c.out_w << " x " << c.out_h;
        EXPECT_EQ(fit.frame.h, c.frame.h) << c.out_w << " x " << c.out_h;
        EXPECT_EQ(fit.factor, c.factor) << c.out_w << " x " << c.out_h;
    }
}

TEST_F(DisplayTest, OpensBlackAndClearsWithRedInTheLowByte) {
    read_back();
    EXPECT_EQ(differing(frame, make_pixels(800, 600, 0)), 0);
    clear_frame(0x00332211);  // red 0x11, green 0x22, blue 0x33
    read_back();
    EXPECT_EQ(frame.at(0, 0), 0x00112233u);
    EXPECT_EQ(frame.at(799, 599), 0x00112233u);
    EXPECT_EQ(differing(frame, make_pixels(800, 600, 0x00112233)), 0);
}

TEST_F(DisplayTest, ColourKeyAndTransparency) {
    // Pure black is transparent; red 1 and every other colour opaque.
    Pixels sprite = make_pixels(4, 1);
    sprite.at(0, 0) = 0x00000000;
    sprite.at(1, 0) = 0x00010000;
    sprite.at(2, 0) = 0x00FFFFFF;
    sprite.at(3, 0) = 0x00000001;
    load_sprite_from(3, sprite, "key");
    struct Case {
        int t;
        uint32_t expect[4];
    };
    const Case cases[] = {
        {255, {GREEN, 0x00010000, 0x00FFFFFF, 0x00000001}},
        {0, {GREEN, GREEN, GREEN, GREEN}},
        {256, {GREEN, GREEN, GREEN, GREEN}},  // only the low 8 bits count
    };
    for (const Case& c : cases) {
        clear_frame(clear_colour_of(GREEN));
        set_quad_filtering(0);
        ASSERT_TRUE(begin_quads());
        draw_quad(3, 10, 20, c.t);
        end_quads();
        read_back();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(frame.at(10 + i, 20), c.expect[i]) << "t " << c.t << " texel " << i;
    }
    // Half transparency mixes the texel with what lies under it.
    clear_frame(0);
    ASSERT_TRUE(begin_quads());
    draw_quad(3, 10, 20, 128);
    end_quads();
    read_back();
    EXPECT_NEAR(static_cast<int>(frame.at(12, 20) & 0xFF), 128, 1);
    EXPECT_EQ(frame.at(10, 20), 0u);
}

TEST_F(DisplayTest, TexelsLandOnPixelsAtNaturalSizeWithEitherSampling) {
    Pixels sprite = make_pixels(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) sprite.at(x, y) = 0x00300000 * (x + 1) | 0x00004000 * (y + 1) | 0x20;
    load_sprite_from(7, sprite, "texels");
    EXPECT_EQ(sprite_width(7), 5);
    EXPECT_EQ(sprite_height(7), 3);
    for (int filtering = 0; filtering <= 1; ++filtering) {
        clear_frame(clear_colour_of(GREEN));
        set_quad_filtering(filtering);
        ASSERT_TRUE(begin_quads());
        draw_quad(7, 101, 50);
        end_quads();
        read_back();
        for (int y = -1; y <= 3; ++y)
            for (int x = -1; x <= 5; ++x) {
                const bool inside = x >= 0 && x < 5 && y >= 0 && y < 3;
                EXPECT_EQ(frame.at(101 + x, 50 + y), inside ? sprite.at(x, y) : GREEN)
                    << "filtering " << filtering << " at " << x << "," << y;
            }
    }
}

TEST_F(DisplayTest, RotationTurnsClockwiseAboutTheCentre) {
    // 20 x 10: white left half, red right half; placed at (100, 100), centre (110, 105).
    Pixels sprite = make_pixels(20, 10, 0x00FFFFFF);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x) sprite.at(x, y) = 0x00FF0000;
    load_sprite_from(9, sprite, "turn");
    struct Case {
        float angle;
        uint32_t above, below, left, right;  // pixels 8 px from the centre in each direction
    };
    const Case cases[] = {
        {0.0f, GREEN, GREEN, 0x00FFFFFF, 0x00FF0000},
        {90.0f, 0x00FFFFFF, 0x00FF0000, GREEN, GREEN},
        {-90.0f, 0x00FF0000, 0x00FFFFFF, GREEN, GREEN},
        {180.0f, GREEN, GREEN, 0x00FF0000, 0x00FFFFFF},
    };
    for (const Case& c : cases) {
        clear_frame(clear_colour_of(GREEN));
        set_quad_filtering(0);
        rotate_quad(9, c.angle, ROTATE_ABSOLUTE);
        ASSERT_TRUE(begin_quads());
        draw_quad(9, 100, 100);
        end_quads();
        read_back();
        EXPECT_EQ(frame.at(110, 105 - 8), c.above) << c.angle;
        EXPECT_EQ(frame.at(110, 105 + 8), c.below) << c.angle;
        EXPECT_EQ(frame.at(110 - 8, 105), c.left) << c.angle;
        EXPECT_EQ(frame.at(110 + 8, 105), c.right) << c.angle;
    }
    // A small turn keeps the quad centred where the unturned one was.
    clear_frame(clear_colour_of(GREEN));
    rotate_quad(9, 2.0f, ROTATE_ABSOLUTE);
    ASSERT_TRUE(begin_quads());
    draw_quad(9, 100, 100);
    end_quads();
    read_back();
    double sx = 0, sy = 0, n = 0;
    for (int y = 80; y < 130; ++y)
        for (int x = 80; x < 140; ++x)
            if (frame.at(x, y) != GREEN) sx += x + 0.5, sy += y + 0.5, n += 1;
    ASSERT_GT(n, 150);
    EXPECT_NEAR(sx / n, 110.0, 0.3);
    EXPECT_NEAR(sy / n, 105.0, 0.3);

    // Quarter turns about the centre (110, 105) cover whole pixels: the pivot to the pixel.
    struct Box {
        int left, top, right, bottom;  // the covered pixels, inclusive
        bool operator==(const Box&) const = default;
    };
    const struct {
        float angle;
        Box box;
    } turns[] = {{0.0f, {100, 100, 119, 109}},
                 {90.0f, {105, 95, 114, 114}},
                 {180.0f, {100, 100, 119, 109}},
                 {-90.0f, {105, 95, 114, 114}}};
    for (const auto& t : turns) {
        clear_frame(clear_colour_of(GREEN));
        rotate_quad(9, t.angle, ROTATE_ABSOLUTE);
        ASSERT_TRUE(begin_quads());
        draw_quad(9, 100, 100);
        end_quads();
        read_back();
        Box box{800, 600, -1, -1};
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if (frame.at(x, y) != GREEN)
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                           std::max(box.bottom, y)};
        EXPECT_EQ(box, t.box) << t.angle << ": " << box.left << "," << box.top << " to " << box.right << ","
                              << box.bottom;
    }
}

TEST_F(DisplayTest, SizedQuadsStretchAndZeroOrMirroredSizesDrawNothing) {
    load_sprite_from(11, make_pixels(4, 2, 0x00FFFFFF), "size");
    struct Case {
        int w, h;
        int covered;  // pixels the quad changes
    };
    const Case cases[] = {{40, 20, 800}, {0, 10, 0}, {10, 0, 0}, {-10, 10, 0}, {10, -10, 0}, {1, 1, 1}};
    for (const Case& c : cases) {
        clear_frame(0);
        size_quad(11, c.w, c.h);
        ASSERT_TRUE(begin_quads());
        draw_quad(11, 200, 200);
        end_quads();
        read_back();
        EXPECT_EQ(differing(frame, make_pixels(800, 600, 0)), c.covered) << c.w << " x " << c.h;
    }
    size_quad(11, 40, 20);
    clear_frame(0);
    ASSERT_TRUE(begin_quads());
    draw_quad(11, 200, 200);
    end_quads();
    read_back();
    EXPECT_EQ(frame.at(200, 200), 0x00FFFFFFu);
    EXPECT_EQ(frame.at(239, 219), 0x00FFFFFFu);
    EXPECT_EQ(frame.at(240, 219), 0u);
    EXPECT_EQ(frame.at(239, 220), 0u);
}

TEST_F(DisplayTest, AKeyedMarginIsNotDrawnAndChangesNothing) {
    // A blob of colours in a wide keyed margin is drawn as its outline only; the same blob with a
    // visible texel in each corner is drawn whole. Away from those corners' own reach both frames
    // must agree up to rounding (the triangles differ) with bilinear sampling, and exactly with
    // nearest sampling (which draws whole quads), at every scale and turn.
    Pixels blob = make_pixels(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const float dx = (x - 20) / 9.0f, dy = (y - 15) / 6.0f;
            if (dx * dx + dy * dy < 1)
                blob.at(x, y) = 0x00102030u + static_cast<uint32_t>(x * 0x060000 + y * 0x0700);
        }
    Pixels cornered = blob, corners = make_pixels(40, 30);
    for (Pixels* p : {&cornered, &corners})
        for (int c = 0; c < 4; ++c) p->at(c % 2 * 39, c / 2 * 29) = 0x00FFFFFF;
    load_sprite_from(13, blob, "blob");
    load_sprite_from(14, cornered, "cornered");
    load_sprite_from(15, corners, "corners");
    const struct Case {
        int filtering, w, h;
        float angle;
    } cases[] = {{1, 100, 51, 0},  {1, 57, 90, 33},  {0, 100, 75, 0},
                 {0, 61, 47, 200}, {1, -80, -60, 0}, {1, 40, 30, 0}};
    for (const Case& c : cases) {
        auto draw = [&](int q) -> Pixels {
            size_quad(q, c.w, c.h);
            rotate_quad(q, c.angle, ROTATE_ABSOLUTE);
            clear_frame(clear_colour_of(GREEN));
            set_quad_filtering(c.filtering);
            EXPECT_TRUE(begin_quads());
            draw_quad(q, 300, 200, 200);
            end_quads();
            read_back();
            return frame;
        };
        const Pixels a = draw(13), b = draw(14), reach = draw(15);
        int shown = 0, compared = 0;
        for (size_t i = 0; i < a.xrgb.size(); ++i) {
            shown += a.xrgb[i] != GREEN;
            if (reach.xrgb[i] != GREEN) continue;
            ++compared;
            for (int shift : {0, 8, 16}) {
                const int da =
                    static_cast<int>(a.xrgb[i] >> shift & 0xFF) - static_cast<int>(b.xrgb[i] >> shift & 0xFF);
                ASSERT_LE(std::abs(da), c.filtering ? 2 : 0)
                    << c.w << " x " << c.h << " at " << i % 800 << ", " << i / 800;
            }
        }
        EXPECT_GT(shown, 100) << c.w << " x " << c.h;
        EXPECT_GT(compared, 400000) << c.w << " x " << c.h;
    }
}

TEST_F(DisplayTest, SamplingChangesAtOnceInsideAPassAndEndsAsNearest) {
    // Two texels stretched over 40 pixels: nearest gives only the two colours, bilinear a ramp.
    Pixels sprite = make_pixels(2, 1);
    sprite.at(0, 0) = 0x00FFFFFF;
    sprite.at(1, 0) = 0x00FF0000;
    load_sprite_from(12, sprite, "ramp");
    size_quad(12, 40, 4);
    auto ramp_colours = [&](int y) {
        int mixed = 0;
        for (int x = 0; x < 40; ++x) {
            const uint32_t c = frame.at(100 + x, y);
            mixed += c != 0x00FFFFFF && c != 0x00FF0000;
        }
        return mixed;
    };
    clear_frame(0);
    set_quad_filtering(0);
    ASSERT_TRUE(begin_quads());
    draw_quad(12, 100, 100);
    set_quad_filtering(1);
    draw_quad(12, 100, 200);
    end_quads();
    read_back();
    EXPECT_EQ(ramp_colours(101), 0);  // drawn before the change keeps nearest sampling
    EXPECT_GT(ramp_colours(201), 10);
    // The setting stays 1 for later passes.
    clear_frame(0);
    ASSERT_TRUE(begin_quads());
    draw_quad(12, 100, 300);
    end_quads();
    read_back();
    EXPECT_GT(ramp_colours(301), 10);
}

TEST_F(DisplayTest, BackdropCopiedExactlyAtFullSizeAndStretchedOtherwise) {
    Pixels full = make_pixels(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            full.at(x, y) = static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x ^ y) & 0xFF));
    ASSERT_TRUE(load_image(0, write_bmp("full", full).c_str()));
    clear_frame(0x00FFFFFF);
    ASSERT_TRUE(begin_drawing(BACK_BUFFER));
    draw_image_scaled(0, 0, 0, 800, 600);
    end_drawing();
    read_back();
    EXPECT_EQ(differing(frame, full), 0);

    // 400 x 300 doubled: each picture pixel covers a 2 x 2 block of the frame.
    Pixels half = make_pixels(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) half.at(x, y) = (x < 200 ? 0x00FF0000 : 0x000000FF) | (y & 0x7F) << 8;
    ASSERT_TRUE(load_image(0, write_bmp("half", half).c_str()));
    clear_frame(0x00FFFFFF);
    ASSERT_TRUE(begin_drawing(BACK_BUFFER));
    draw_image_scaled(0, 0, 0, 800, 600);
    end_drawing();
    read_back();
    int off = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) off += frame.at(x, y) != half.at(x / 2, y / 2);
    EXPECT_EQ(off, 0);

    // Nothing without a drawing pass, and nothing for an empty rectangle.
    clear_frame(0);
    draw_image_scaled(0, 0, 0, 800, 600);
    ASSERT_TRUE(begin_drawing(BACK_BUFFER));
    draw_image_scaled(0, 0, 0, 0, 600);
    draw_image_scaled(0, 0, 0, 800, -1);
    end_drawing();
    read_back();
    EXPECT_EQ(differing(frame, make_pixels(800, 600, 0)), 0);
}

// The layer's set-up (done by the fixture) gives the mixer the intro's settings, not its defaults.
TEST_F(DisplayTest, SetUpGivesTheMixerTheIntrosSettings) {
    ModPlug_Settings s;
    ModPlug_GetSettings(&s);
    EXPECT_EQ(s.mLoopCount, -1);
    EXPECT_EQ(s.mResamplingMode, MODPLUG_RESAMPLE_LINEAR);
    EXPECT_EQ(s.mFrequency, SOUND_RATE);
}

// Each pass ends the other, and presenting ends both: a draw outside its pass draws nothing.
TEST_F(DisplayTest, DrawsOutsideTheirPassDrawNothing) {
    // Sprite and quad 0 (the first letter) and a picture of a single pixel are as good as any.
    load_sprite_from(0, make_pixels(4, 4, 0x00FFFFFF), "pass_sprite");
    ASSERT_TRUE(load_image(1, write_bmp("pass_image", make_pixels(1, 1, 0x00FFFFFF)).c_str()));
    const struct {
        const char* what;
        void (*draw)();
    } cases[] = {
        {"a quad after begin_drawing",
         [] {
             begin_quads();
             begin_drawing(BACK_BUFFER);
             draw_quad(0, 10, 10);
             end_drawing();
         }},
        {"an image after begin_quads",
         [] {
             begin_drawing(BACK_BUFFER);
             begin_quads();
             draw_image_scaled(1, 0, 0, 20, 20);
             end_quads();
         }},
        {"a quad after end_quads",
         [] {
             begin_quads();
             end_quads();
             draw_quad(0, 10, 10);
         }},
        {"an image after end_drawing",
         [] {
             begin_drawing(BACK_BUFFER);
             end_drawing();
             draw_image_scaled(1, 0, 0, 20, 20);
         }},
        {"a quad after present_frame",
         [] {
             begin_quads();
             present_frame();
             draw_quad(0, 10, 10);
         }},
    };
    for (const auto& c : cases) {
        clear_frame(0);
        c.draw();
        read_back();
        EXPECT_EQ(differing(frame, make_pixels(800, 600, 0)), 0) << c.what;
    }
    // Inside their passes both draw: 16 quad pixels and 400 image pixels.
    clear_frame(0);
    begin_drawing(BACK_BUFFER);
    draw_image_scaled(1, 0, 0, 20, 20);
    begin_quads();
    draw_quad(0, 100, 100);
    end_quads();
    read_back();
    EXPECT_EQ(differing(frame, make_pixels(800, 600, 0)), 416);
}

TEST_F(DisplayTest, BadFilesAndNumbersLeaveNoSpriteOrImage) {
    const std::string dir = scratch_dir();
    const std::string garbage = dir + "zt_garbage.bmp";
    std::ofstream(garbage) << "not a picture at all";
    const std::string good = write_bmp("good", make_pixels(3, 2, 0x00FFFFFF));
    std::string truncated_bytes;
    {
        std::ifstream in(good, std::ios::binary);
        truncated_bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string truncated = dir + "zt_truncated.bmp";
    std::ofstream(truncated, std::ios::binary) << truncated_bytes.substr(0, 20);
    // Wider than the renderer's largest texture.
    const std::string wide = write_bmp("wide", make_pixels(display.max_texture_side + 1, 1, 0x00FFFFFF));

    for (const std::string& path : {dir + "zt_missing.bmp", garbage, truncated, wide}) {
        EXPECT_EQ(load_sprite(20, path.c_str(), SPRITE_TEXTURE_MODE), 0) << path;
        EXPECT_EQ(sprite_width(20), 0);
        EXPECT_EQ(sprite_height(20), 0);
        EXPECT_EQ(create_quad(20, 20), 0);
    }
    EXPECT_EQ(load_image(1, garbage.c_str()), 0);
    for (int n : {-1, 256, 1 << 30}) {
        EXPECT_EQ(load_sprite(n, good.c_str(), SPRITE_TEXTURE_MODE), 0) << n;
        EXPECT_EQ(sprite_width(n), 0);
        EXPECT_EQ(load_image(n, good.c_str()), 0);
    }
    // Both separators name the same file.
    std::string backslashed = good;
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    EXPECT_EQ(load_sprite(21, backslashed.c_str(), SPRITE_TEXTURE_MODE), 1);
    EXPECT_EQ(sprite_width(21), 3);
    // A failed reload empties the number, and its quad with it.
    ASSERT_TRUE(create_quad(21, 21));
    EXPECT_EQ(load_sprite(21, garbage.c_str(), SPRITE_TEXTURE_MODE), 0);
    EXPECT_EQ(sprite_width(21), 0);
    // A sprite made under another mode has no colour key and cannot make a quad.
    ASSERT_TRUE(load_sprite(22, good.c_str(), 0));
    EXPECT_EQ(create_quad(22, 22), 0);
    // A reloaded sprite is a new one: the quads made from the old one hold nothing.
    ASSERT_TRUE(load_sprite(23, good.c_str(), SPRITE_TEXTURE_MODE));
    ASSERT_TRUE(create_quad(23, 23));
    ASSERT_TRUE(load_sprite(23, good.c_str(), SPRITE_TEXTURE_MODE));

    // Quads on numbers that hold none draw nothing.
    clear_frame(0);
    ASSERT_TRUE(begin_quads());
    size_quad(20, 10, 10);
    rotate_quad(20, 5.0f, ROTATE_ABSOLUTE);
    draw_quad(20, 0, 0);
    draw_quad(21, 0, 0);
    draw_quad(23, 0, 0);
    for (int q : {-5, -1, 256, 257}) {
        size_quad(q, 10, 10);
        rotate_quad(q, 5.0f, ROTATE_ABSOLUTE);
        draw_quad(q, 0, 0);
    }
    end_quads();
    read_back();
    EXPECT_EQ(differing(frame, make_pixels(800, 600, 0)), 0);
}

// A file of a few kilobytes may state a picture of the largest accepted size; a folder of them
// would take gigabytes. Sprites and images together stay within one budget, and a picture that
// would go past it is refused and stays blank.
TEST_F(DisplayTest, DecodedPicturesTogetherStayWithinTheirBudget) {
    const std::string largest = claimed_tiff("claimed_largest", 4096);  // 4096 x 4096 x 4 bytes
    ASSERT_EQ(int64_t{4096} * 4096 * 4, PICTURE_MAX_BYTES);
    const std::string small = write_bmp("budget_small", make_pixels(16, 16, 0x00FFFFFF));
    const int fit = static_cast<int>(PICTURES_TOTAL_BYTES / PICTURE_MAX_BYTES);
    ASSERT_GE(fit, 1);

    ASSERT_TRUE(load_sprite(30, small.c_str(), SPRITE_TEXTURE_MODE));
    for (int n = 0; n < fit - 1; ++n) ASSERT_TRUE(load_image(n, largest.c_str())) << n;
    EXPECT_EQ(load_image(fit - 1, largest.c_str()), 0) << "the sprite's kilobyte leaves too little room";
    clear_frame(0);
    ASSERT_TRUE(begin_drawing(BACK_BUFFER));
    draw_image_scaled(fit - 1, 0, 0, 800, 600);
    end_drawing();
    read_back();
    EXPECT_EQ(differing(frame, make_pixels(800, 600, 0)), 0) << "a refused picture draws nothing";

    EXPECT_EQ(load_sprite(30, "zt_missing.bmp", SPRITE_TEXTURE_MODE), 0);  // frees the sprite
    EXPECT_TRUE(load_image(fit - 1, largest.c_str())) << "the freed sprite's room is given back";
    EXPECT_EQ(load_sprite(31, small.c_str(), SPRITE_TEXTURE_MODE), 0) << "the budget is full";
    EXPECT_EQ(sprite_width(31), 0);
    EXPECT_EQ(load_image(fit, small.c_str()), 0);
    EXPECT_TRUE(load_image(0, largest.c_str())) << "a reload counts only the number's new picture";
    free_images();
    EXPECT_TRUE(load_sprite(31, small.c_str(), SPRITE_TEXTURE_MODE));
}

// TIFF pixels are decoded while start-up goes on: right after load_sprite and load_image only the
// size is sure, yet the first draw shows exactly what the same pictures show from BMP files, and
// libtiff's reports come out in the order a decode at load would have written them.
TEST_F(DisplayTest, PicturesDecodedOnTheirWayDrawAndReportAsAtLoad) {
    Pixels sprite = make_pixels(24, 20, 0x00FFA040);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) sprite.at(x, y) = (x * 10) << 16 | (y * 12) << 8 | (x + y) % 3 * 100;
    sprite.at(5, 5) = 0;  // the colour key
    Pixels backdrop = make_pixels(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            backdrop.at(x, y) = (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x ^ y) & 0xFF);
    const std::string files[] = {write_tiff("later_damaged", make_pixels(8, 8, 0x00FFFFFF), true, false),
                                 write_tiff("later_noted", sprite, false, true),
                                 write_tiff("later_backdrop", backdrop, false, false)};
    std::string reports[3];  // what a decode at load writes for each file
    for (int i = 0; i < 3; ++i) {
        std::ifstream in(files[i], std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        Picture picture;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(decode_picture(bytes.data(), bytes.size(), true, 16384, picture)) << files[i];
        reports[i] = testing::internal::GetCapturedStderr();
    }
    ASSERT_NE(reports[0].find("ZIPDecode"), std::string::npos) << reports[0];  // the pixels' report
    ASSERT_NE(reports[1].find("65000"), std::string::npos) << reports[1];      // the header's

    const auto draw = [&] {
        clear_frame(clear_colour_of(GREEN));
        ASSERT_TRUE(begin_drawing(BACK_BUFFER));
        draw_image_scaled(0, 0, 0, 800, 600);
        end_drawing();
        ASSERT_TRUE(begin_quads());
        draw_quad(4, 30, 40);
        draw_quad(5, 300, 200);
        end_quads();
        read_back();
    };
    testing::internal::CaptureStderr();
    ASSERT_TRUE(load_sprite(6, files[0].c_str(), SPRITE_TEXTURE_MODE));
    ASSERT_TRUE(load_sprite(5, files[0].c_str(), SPRITE_TEXTURE_MODE));  // reloaded while it decodes
    ASSERT_TRUE(load_sprite(4, files[1].c_str(), SPRITE_TEXTURE_MODE));
    EXPECT_EQ(sprite_width(4), 24);
    EXPECT_EQ(sprite_height(4), 20);
    ASSERT_TRUE(create_quad(4, 4));
    ASSERT_TRUE(load_image(0, files[2].c_str()));
    ASSERT_TRUE(load_sprite(5, files[1].c_str(), SPRITE_TEXTURE_MODE));
    ASSERT_TRUE(create_quad(5, 5));
    draw();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              reports[0] + reports[0] + reports[1] + reports[2] + reports[1]);
    const Pixels from_tiff = frame;

    load_sprite_from(4, sprite, "later_sprite");
    load_sprite_from(5, sprite, "later_sprite");
    ASSERT_TRUE(load_image(0, write_bmp("later_backdrop", backdrop).c_str()));
    draw();
    EXPECT_EQ(differing(from_tiff, frame), 0);
    EXPECT_EQ(frame.at(35, 45), backdrop.at(35, 45)) << "the colour key's hole";
    EXPECT_EQ(frame.at(36, 45), sprite.at(6, 5));
}

// Where the output is exactly 800 x 600 the frame is drawn straight into the window: a frame of
// every kind of drawing (stretched backdrop, colour key, transparency, turned, sized and filtered
// quads) comes out pixel for pixel as it does through the back buffer.
TEST_F(DisplayTest, DrawnStraightIntoAnExactWindowAsThroughTheBackBuffer) {
    // Over the whole frame right after its clear: written into the back buffer, but copied into
    // the window.
    Pixels whole = make_pixels(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            whole.at(x, y) = static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | (x >> 2));
    ASSERT_TRUE(load_image(1, write_bmp("direct_whole", whole).c_str()));
    Pixels backdrop = make_pixels(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) backdrop.at(x, y) = (x * 6) << 16 | (y * 8) << 8 | ((x + y) * 3);
    ASSERT_TRUE(load_image(0, write_bmp("direct_backdrop", backdrop).c_str()));
    Pixels sprite = make_pixels(16, 16, 0x00FFA040);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) sprite.at(x, y) = 0;  // the colour key: a hole
    sprite.at(0, 0) = 0x0000FFFF;
    load_sprite_from(3, sprite, "direct_sprite");
    const auto draw = [] {
        clear_frame(clear_colour_of(GREEN));
        ASSERT_TRUE(begin_drawing(BACK_BUFFER));
        draw_image_scaled(1, 0, 0, 800, 600);
        draw_image_scaled(0, 10, 20, 700, 500);
        end_drawing();
        ASSERT_TRUE(begin_quads());
        draw_quad(3, 0, 0);
        draw_quad(3, 100, 100, 128);
        rotate_quad(3, 33.0f, ROTATE_ABSOLUTE);
        size_quad(3, 90, 50);
        set_quad_filtering(1);
        draw_quad(3, 300, 200, 200);
        set_quad_filtering(0);
        rotate_quad(3, 0.0f, ROTATE_ABSOLUTE);
        size_quad(3, 16, 16);
        draw_quad(3, 784, 584);
        end_quads();
    };
    const bool direct_already = display.direct;  // run with every frame direct: compared the other way
    draw();
    read_back();
    Pixels first = frame;
    EXPECT_NE(first.at(300, 300), GREEN) << "nothing was drawn";
    EXPECT_EQ(first.at(799, 5), whole.at(799, 5));
    if (!direct_already) {
        EXPECT_FALSE(backdrop_store.images[1].textured) << "copied, not written";
    }
    if (!direct_already) {
        ASSERT_FALSE(display.direct);
        ASSERT_TRUE(make_output_exact());
    } else {  // a larger output takes the frame through the back buffer again
        SDL_SetWindowSize(display.window, 1024, 768);
        ASSERT_TRUE(present_frame());
        ASSERT_FALSE(display.direct);
    }
    draw();
    read_back();
    EXPECT_EQ(differing(frame, first), 0);
}

TEST_F(DisplayTest, SpritesAndBackBufferSurviveARendererReset) {
    load_sprite_from(5, make_pixels(4, 4, 0x00FF8000), "reset");
    ASSERT_TRUE(load_image(0, write_bmp("reset_backdrop", make_pixels(800, 600, 0x00102030)).c_str()));
    for (Uint32 type : {SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET}) {
        SDL_Event e{};
        e.type = type;
        push(e);
        ASSERT_TRUE(present_frame());
        EXPECT_TRUE(display_active());
        ASSERT_TRUE(begin_drawing(BACK_BUFFER));
        draw_image_scaled(0, 0, 0, 800, 600);
        end_drawing();
        ASSERT_TRUE(begin_quads());
        draw_quad(5, 50, 60);
        end_quads();
        read_back();
        EXPECT_EQ(frame.at(0, 0), 0x00102030u) << type;
        EXPECT_EQ(frame.at(53, 63), 0x00FF8000u) << type;
        EXPECT_EQ(sprite_width(5), 4);
    }
}

// Minimising the display makes it inactive; it is shown again once restored and in front.
TEST_F(DisplayTest, MinimisingDeactivatesAndRestoringInFrontActivates) {
    ASSERT_TRUE(present_frame());
    ASSERT_TRUE(display_active());
    const struct {
        std::vector<Uint8> events;
        bool active;
    } steps[] = {
        {{SDL_WINDOWEVENT_MINIMIZED}, false},
        {{SDL_WINDOWEVENT_RESTORED}, false},  // restored, but not yet the foreground window
        {{SDL_WINDOWEVENT_FOCUS_GAINED}, true},
        {{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED}, true},
    };
    for (const auto& step : steps) {
        for (Uint8 e : step.events) push_window_event(e);
        ASSERT_TRUE(present_frame());
        EXPECT_EQ(display_active() != 0, step.active) << static_cast<int>(step.events.back());
    }
}

TEST_F(DisplayTest, FocusDecidesActivityAndTheCloseRequestIsIgnored) {
    ASSERT_TRUE(present_frame());
    EXPECT_TRUE(display_active());
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(present_frame());
    EXPECT_FALSE(display_active());
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    ASSERT_TRUE(present_frame());
    EXPECT_TRUE(display_active());
}

// While inactive nothing is drawn (unpaced turns would only pile up driver work), and the stale
// back buffer is not shown when the display comes back.
TEST_F(DisplayTest, NothingIsDrawnOrShownFromAnInactiveTurn) {
    static int shown = 0;
    shown = 0;
    platform_sources.frame_shown = [] { ++shown; };
    clear_frame(0x0000FF);
    ASSERT_TRUE(present_frame());
    EXPECT_EQ(shown, 1);
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(present_frame());
    clear_frame(0x00FF00);
    ASSERT_TRUE(begin_quads());
    draw_quad(5, 50, 60);
    end_quads();
    read_back();
    EXPECT_EQ(frame.at(0, 0), 0x00FF0000u);
    EXPECT_EQ(frame.at(53, 63), 0x00FF0000u);
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(present_frame());
    EXPECT_EQ(shown, 1);  // the turn drawn while inactive is never shown
    clear_frame(0x00FF00);
    ASSERT_TRUE(present_frame());
    EXPECT_EQ(shown, 2);
    platform_sources.frame_shown = nullptr;
}

}  // namespace
