// Picture decoding: TIFF variants and orientation, refused and broken files, BMP, colour key, resample.
#include "platform/picture_decode.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/picture_jobs.h"

namespace {

// Passed as max_side by the decode helper below unless a test gives its own limit. The oversize
// test counts on it being under 100000.
constexpr int MAX_SIDE = 16384;

using Rgb = std::array<uint8_t, 3>;

// A 3 x 2 picture whose corners all differ: red, green, blue on top; white, brown, yellow below.
const Rgb CORNERS[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {128, 64, 32}, {255, 255, 0}};
// A width of 3 leaves packed rows ending off a boundary: 12 bits at 4 bits a pixel, 3 bits for
// bilevel and 9 bytes in a BMP, so the padding rules get exercised.
constexpr int CORNERS_W = 3;
constexpr int CORNERS_H = 2;

// The process id keeps test processes that run side by side off each other's files. Within one
// process the same name gives the same path, so a file has to be finished with before its name is
// used again.
std::filesystem::path temp_path(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("zt_picture_" + std::to_string(getpid()) + "_" + name);
}

// A file that cannot be opened yields an empty vector, not an error.
std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// How a fixture TIFF is laid out; rows are given in file order, packed as the file holds them.
struct TiffLayout {
    // The defaults describe the plain corner picture: 8-bit RGB, uncompressed, top row first, in
    // strips. Tests change just the fields they are about.
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t bits = 8;
    uint16_t samples = 3;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
    // The three runs have equal length, 2 to the power of bits each: 3 x 256 entries for 8-bit
    // indices, 3 x 16 for 4-bit ones.
    std::vector<uint16_t> colormap;  // red, then green, then blue entries (palette pictures only)
};

// Writes the picture with libtiff into a temporary file and returns the file's bytes.
std::vector<uint8_t> tiff_bytes(const TiffLayout& layout, uint32_t width, uint32_t height,
                                const std::vector<uint8_t>& rows) {
    std::filesystem::path path = temp_path("fixture.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // ASSERT_NE needs a function returning void, so the failure is recorded here and the next line
    // leaves with an empty result.
    EXPECT_NE(tiff, nullptr);
    if (tiff == nullptr) return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
    if (!layout.colormap.empty()) {
        // libtiff takes three separate pointers and reads 2^bits entries from each, which is why
        // the bit depth has to be set before this call.
        size_t n = layout.colormap.size() / 3;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, layout.colormap.data(), layout.colormap.data() + n,
                     layout.colormap.data() + 2 * n);
    }
    // Rows are rounded up to whole bytes: three 4-bit pixels make 12 bits and take 2 bytes, three
    // 1-bit pixels take 1.
    size_t row_bytes = (static_cast<size_t>(width) * layout.samples * layout.bits + 7) / 8;
    if (layout.tiled) {
        // TIFF tile sides must be multiples of 16. Just one tile is written, so a tiled fixture
        // can be at most 16 x 16.
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        size_t tile_row = 16 * layout.samples * layout.bits / 8;
        // The picture sits in the tile's top left corner and the rest stays zero. For 8-bit RGB a
        // tile row is 48 bytes, of which the 3-pixel picture fills 9.
        std::vector<uint8_t> tile(tile_row * 16, 0);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(&tile[y * tile_row], &rows[y * row_bytes], row_bytes);
        TIFFWriteTile(tiff, tile.data(), 0, 0, 0, 0);
    } else {
        // One strip holds the whole picture. The strip offset and byte count then have a single
        // value each, stored inside their directory entries, where later tests read and overwrite
        // them.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
        std::vector<uint8_t> row(row_bytes);
        for (uint32_t y = 0; y < height; ++y) {
            // TIFFWriteScanline takes a non-const buffer, so each row goes through a scratch copy
            // and the caller's rows stay untouched.
            std::memcpy(row.data(), &rows[y * row_bytes], row_bytes);
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
    }
    // Closing writes the directory and flushes the file, so the bytes can be read back only after
    // it.
    TIFFClose(tiff);
    std::vector<uint8_t> bytes = file_bytes(path);
    std::filesystem::remove(path);
    return bytes;
}

// The corner picture as 8-bit RGB rows, top row first or bottom row first.
std::vector<uint8_t> corner_rows(bool bottom_first) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < CORNERS_H; ++y) {
        // With two rows, bottom_first swaps them: y = 0 takes source row 1 and y = 1 takes row 0.
        int source_y = bottom_first ? CORNERS_H - 1 - y : y;
        for (int x = 0; x < CORNERS_W; ++x) {
            const Rgb& c = CORNERS[source_y * CORNERS_W + x];
            rows.insert(rows.end(), c.begin(), c.end());
        }
    }
    return rows;
}

// Orientation and tiling keep their defaults, so these layouts are always top row first in strips.
TiffLayout layout_of(uint16_t photometric, uint16_t bits, uint16_t samples, uint16_t compression,
                     std::vector<uint16_t> colormap = {}) {
    TiffLayout layout;
    layout.photometric = photometric;
    layout.bits = bits;
    layout.samples = samples;
    layout.compression = compression;
    layout.colormap = std::move(colormap);
    return layout;
}

std::vector<uint8_t> corner_tiff(uint16_t compression = COMPRESSION_NONE) {
    TiffLayout layout;
    layout.compression = compression;
    return tiff_bytes(layout, CORNERS_W, CORNERS_H, corner_rows(false));
}

// Expects the decoded picture to equal the given colours, top row first, every alpha 255.
void expect_pixels(const Picture& picture, int width, int height, const std::vector<Rgb>& colours) {
    // A failed ASSERT leaves this helper but not the test that called it. The size checks come
    // first because the loop indexes rgba by them; colours must hold width x height entries.
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    ASSERT_EQ(picture.rgba.size(), static_cast<size_t>(width * height * 4));
    for (int i = 0; i < width * height; ++i) {
        SCOPED_TRACE("pixel " + std::to_string(i));
        EXPECT_EQ(picture.rgba[i * 4 + 0], colours[i][0]);
        EXPECT_EQ(picture.rgba[i * 4 + 1], colours[i][1]);
        EXPECT_EQ(picture.rgba[i * 4 + 2], colours[i][2]);
        EXPECT_EQ(picture.rgba[i * 4 + 3], 255);
    }
}

std::vector<Rgb> corner_colours() { return std::vector<Rgb>(std::begin(CORNERS), std::end(CORNERS)); }

// Finds the first-directory entry with this tag in a little-endian TIFF; its byte offset, or 0.
size_t ifd_entry(const std::vector<uint8_t>& tiff, uint16_t tag) {
    // Bytes 4 to 7 of the header hold the directory's offset. The values are copied in host byte
    // order, so this works on a little-endian host.
    uint32_t ifd;
    std::memcpy(&ifd, &tiff[4], 4);
    uint16_t count;
    std::memcpy(&count, &tiff[ifd], 2);
    // The directory is a 2-byte count followed by 12-byte entries: tag (2), type (2), value count
    // (4), then the value or its offset (4). Callers add 8 to reach that last field. An entry
    // can't start at 0, where the file header is, so 0 is free to mean not found.
    for (size_t e = ifd + 2; e < ifd + 2 + count * 12u; e += 12) {
        uint16_t entry_tag;
        std::memcpy(&entry_tag, &tiff[e], 2);
        if (entry_tag == tag) return e;
    }
    return 0;
}

void put_le(std::vector<uint8_t>& bytes, uint64_t value, int width) {
    // The lowest byte goes first whatever the host's order: 54 written with width 4 becomes 54, 0,
    // 0, 0.
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A hand-made greyscale TIFF header announcing width x height with a one-byte strip.
std::vector<uint8_t> announcing_tiff(uint32_t width, uint32_t height) {
    std::vector<uint8_t> t = {'I', 'I', 42, 0};
    put_le(t, 8, 4);
    // Each row is tag, type (3 is a 16-bit value, 4 a 32-bit one) and value, in the ascending tag
    // order TIFF asks for. Tag 273 places the strip at byte 200 and tag 279 gives it one byte,
    // however large the announced picture is.
    const uint32_t entries[][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                                   {259, 3, 1},     {262, 3, 1},      {273, 4, 200},
                                   {277, 3, 1},     {278, 4, height}, {279, 4, 1}};
    put_le(t, std::size(entries), 2);
    for (const auto& e : entries) {
        put_le(t, e[0], 2);
        // The 16-bit values can be written as 4 bytes too, since little-endian order puts their
        // two meaningful bytes first.
        put_le(t, e[1], 2);
        put_le(t, 1, 4);
        put_le(t, e[2], 4);
    }
    put_le(t, 0, 4);
    // Header, count, nine entries and the closing zero offset end at 8 + 2 + 108 + 4 = 122 bytes.
    // Growing to 201 makes byte 200, the announced strip, the last one in the file.
    t.resize(201, 0x80);
    return t;
}

// A BMP of the corner picture: 24-bit rows padded to 4 bytes, bottom-up or top-down.
std::vector<uint8_t> corner_bmp(bool top_down, int32_t width = CORNERS_W, int32_t height = CORNERS_H) {
    // Three 3-byte pixels are 9 bytes, padded to 12. The width and height arguments change the
    // header alone; the pixel data stays that of the corner picture, so larger values announce
    // data the file does not have.
    const uint32_t row_bytes = 12;
    std::vector<uint8_t> b = {'B', 'M'};
    put_le(b, 54 + row_bytes * CORNERS_H, 4);
    put_le(b, 0, 4);
    // Pixels start right after the 14-byte file header and the 40-byte info header.
    put_le(b, 54, 4);
    put_le(b, 40, 4);
    put_le(b, static_cast<uint32_t>(width), 4);
    // A negative height marks a top-down BMP. The cast keeps its two's complement bits, so -2 is
    // stored as 0xfffffffe.
    put_le(b, static_cast<uint32_t>(top_down ? -height : height), 4);
    put_le(b, 1, 2);
    put_le(b, 24, 2);
    // These six zero fields are the remaining 24 bytes of the 40-byte info header, after the 16
    // written above.
    for (int i = 0; i < 6; ++i) put_le(b, 0, 4);
    for (int y = 0; y < CORNERS_H; ++y) {
        int source_y = top_down ? y : CORNERS_H - 1 - y;
        for (int x = 0; x < CORNERS_W; ++x) {
            const Rgb& c = CORNERS[source_y * CORNERS_W + x];
            // BMP stores each pixel as blue, green, red.
            b.insert(b.end(), {c[2], c[1], c[0]});
        }
        b.insert(b.end(), row_bytes - CORNERS_W * 3, 0);
    }
    return b;
}

// Several tests pass the same Picture again and again, so a result left over from an earlier call
// would show up in their checks for an empty one.
bool decode(const std::vector<uint8_t>& bytes, Picture& out, bool tiff_enabled = true,
            int max_side = MAX_SIDE) {
    return decode_picture(bytes.data(), bytes.size(), tiff_enabled, max_side, out);
}

Picture uniform_picture(int width, int height, std::array<uint8_t, 4> rgba) {
    Picture p{width, height, {}};
    for (int i = 0; i < width * height; ++i) p.rgba.insert(p.rgba.end(), rgba.begin(), rgba.end());
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TIFF
// ---------------------------------------------------------------------------------------------

TEST(PictureDecode, TiffComesOutUprightWhateverItsOrientationAndLayout) {
    struct Case {
        const char* name;
        uint16_t orientation;
        bool tiled;
    };
    // For bottom-left the rows are written bottom first as well, so each case describes the same
    // picture. A decoder that ignored the orientation would return those two with their rows
    // swapped.
    const Case cases[] = {{"strips top-left", ORIENTATION_TOPLEFT, false},
                          {"strips bottom-left", ORIENTATION_BOTLEFT, false},
                          {"tiles top-left", ORIENTATION_TOPLEFT, true},
                          {"tiles bottom-left", ORIENTATION_BOTLEFT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffLayout layout;
        layout.orientation = c.orientation;
        layout.tiled = c.tiled;
        std::vector<uint8_t> file =
            tiff_bytes(layout, CORNERS_W, CORNERS_H, corner_rows(c.orientation == ORIENTATION_BOTLEFT));
        Picture picture;
        ASSERT_TRUE(decode(file, picture));
        expect_pixels(picture, CORNERS_W, CORNERS_H, corner_colours());
    }
}

TEST(PictureDecode, TiffPhotometricDepthAndCompressionVariants) {
    // Palette indices 0..5 name the corner colours; 16-bit colour map entries.
    std::vector<uint16_t> colormap(3 * 256, 0);
    for (int i = 0; i < 6; ++i) {
        // Multiplying by 257 repeats the byte in both halves of the 16-bit entry: 128 becomes
        // 0x8080 and 255 becomes 0xffff, so scaling back to 8 bits gives the exact colour.
        for (int c = 0; c < 3; ++c) colormap[c * 256 + i] = CORNERS[i][c] * 257;
    }
    // A 4-bit palette has 16 entries a channel, so the first 16 of the red, green and blue runs
    // are joined into a shorter map.
    std::vector<uint16_t> colormap16(colormap.begin(), colormap.begin() + 16);
    colormap16.insert(colormap16.end(), colormap.begin() + 256, colormap.begin() + 272);
    colormap16.insert(colormap16.end(), colormap.begin() + 512, colormap.begin() + 528);

    std::vector<uint8_t> rgb16;
    for (uint8_t v : corner_rows(false)) {
        uint16_t s = v * 257;
        // The samples go in as host-order 16-bit words, the form in which libtiff takes them from
        // a writer.
        rgb16.insert(rgb16.end(), reinterpret_cast<uint8_t*>(&s), reinterpret_cast<uint8_t*>(&s) + 2);
    }
    const std::vector<Rgb> greys = {{0, 0, 0},       {60, 60, 60},    {120, 120, 120},
                                    {180, 180, 180}, {240, 240, 240}, {255, 255, 255}};
    // These are the bits of the bilevel rows below, highest bit first, 1 being white: 0xa0 starts
    // 1, 0, 1 and 0x20 starts 0, 0, 1.
    const std::vector<Rgb> bilevel = {{255, 255, 255}, {0, 0, 0}, {255, 255, 255},
                                      {0, 0, 0},       {0, 0, 0}, {255, 255, 255}};

    struct Case {
        const char* name;
        TiffLayout layout;
        std::vector<uint8_t> rows;
        std::vector<Rgb> expected;
    };
    // The rows are given packed. In the 4-bit palette case 0x01, 0x20 holds indices 0, 1, 2 and a
    // padding half byte, and 0x34, 0x50 holds 3, 4, 5.
    const Case cases[] = {
        {"RGB 8 none", layout_of(PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE), corner_rows(false),
         corner_colours()},
        {"RGB 8 LZW", layout_of(PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW), corner_rows(false),
         corner_colours()},
        {"RGB 8 Deflate", layout_of(PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE), corner_rows(false),
         corner_colours()},
        {"RGB 8 PackBits", layout_of(PHOTOMETRIC_RGB, 8, 3, COMPRESSION_PACKBITS), corner_rows(false),
         corner_colours()},
        {"RGB 16", layout_of(PHOTOMETRIC_RGB, 16, 3, COMPRESSION_ADOBE_DEFLATE), rgb16, corner_colours()},
        {"palette 8",
         layout_of(PHOTOMETRIC_PALETTE, 8, 1, COMPRESSION_NONE, colormap),
         {0, 1, 2, 3, 4, 5},
         corner_colours()},
        {"palette 4",
         layout_of(PHOTOMETRIC_PALETTE, 4, 1, COMPRESSION_LZW, colormap16),
         {0x01, 0x20, 0x34, 0x50},
         corner_colours()},
        {"grey 8",
         layout_of(PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_ADOBE_DEFLATE),
         {0, 60, 120, 180, 240, 255},
         greys},
        {"bilevel", layout_of(PHOTOMETRIC_MINISBLACK, 1, 1, COMPRESSION_NONE), {0xa0, 0x20}, bilevel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = tiff_bytes(c.layout, CORNERS_W, CORNERS_H, c.rows);
        Picture picture;
        ASSERT_TRUE(decode(file, picture));
        expect_pixels(picture, CORNERS_W, CORNERS_H, c.expected);
    }
}

TEST(PictureDecode, OldJpegAndOldDeflateCompressionCodesAreRefused) {
    std::vector<uint8_t> file = corner_tiff();
    // The compression code is a single 16-bit value held in the entry itself, so two bytes at
    // entry + 8 can be replaced without moving anything else.
    size_t entry = ifd_entry(file, TIFFTAG_COMPRESSION);
    ASSERT_NE(entry, 0u);
    Picture picture;
    ASSERT_TRUE(decode(file, picture));  // the same file with its own code decodes
    for (uint16_t code : {uint16_t{6}, uint16_t{32946}}) {
        SCOPED_TRACE(code);
        std::vector<uint8_t> patched = file;
        std::memcpy(&patched[entry + 8], &code, 2);
        EXPECT_FALSE(decode(patched, picture));
        // On the first pass picture still holds the successful decode from above, so this also
        // checks that a refusal clears the caller's old result.
        EXPECT_EQ(picture.width, 0);
        EXPECT_TRUE(picture.rgba.empty());
    }
}

TEST(PictureDecode, TiffOnlyOnceEnabledAndUnknownContentRefused) {
    Picture picture;
    EXPECT_FALSE(decode(corner_tiff(), picture, false));
    // These stop at or before the point where a picture could begin: empty, half a magic number, a
    // TIFF header without its directory offset, a big-endian one whose offset 8 is the end of the
    // file, a bare BMP magic, and a GIF signature.
    const std::vector<std::vector<uint8_t>> not_pictures = {{},
                                                            {'I'},
                                                            {'I', 'I', 42, 0},
                                                            {'M', 'M', 0, 42, 0, 0, 0, 8},
                                                            {'B', 'M'},
                                                            {'G', 'I', 'F', '8', '9', 'a'}};
    for (const auto& bytes : not_pictures) {
        SCOPED_TRACE(std::string(bytes.begin(), bytes.end()));
        EXPECT_FALSE(decode(bytes, picture));
        EXPECT_EQ(picture.width, 0);
    }
}

TEST(PictureDecode, TruncatedAndGarbageFilesNeverCrash) {
    std::vector<uint8_t> file = corner_tiff(COMPRESSION_ADOBE_DEFLATE);
    std::vector<std::vector<uint8_t>> inputs;
    // The cuts leave the bare header, a little more than it, half the file, and the file without
    // its last byte.
    for (size_t keep : {size_t{8}, size_t{16}, file.size() / 2, file.size() - 1}) {
        inputs.emplace_back(file.begin(), file.begin() + keep);
    }
    uint32_t state = 12345;  // fixed linear congruential noise
    for (const char* magic : {"II*", "MM", "BM", ""}) {
        std::vector<uint8_t> bytes(magic, magic + std::strlen(magic));
        // The magics are completed to full TIFF signatures, II 42 0 and MM 0 42, so the noise
        // after them is read as a directory offset and beyond instead of failing at the signature.
        // BM and the empty magic go straight on to noise.
        if (bytes.size() == 3) bytes.push_back(0);
        if (bytes.size() == 2 && bytes[0] == 'M') bytes.insert(bytes.end(), {0, 42});
        while (bytes.size() < 600) {
            // Unsigned arithmetic wraps modulo 2^32. The top byte is taken because the low bits of
            // such a generator repeat after short periods.
            state = state * 1664525u + 1013904223u;
            bytes.push_back(static_cast<uint8_t>(state >> 24));
        }
        inputs.push_back(bytes);
    }
    for (const auto& bytes : inputs) {
        Picture picture;
        // Either outcome is accepted for a damaged file. What has to hold is that success comes
        // with a positive width and a full pixel buffer, and refusal with no pixels.
        if (decode(bytes, picture)) {
            EXPECT_GT(picture.width, 0);
            EXPECT_EQ(picture.rgba.size(), static_cast<size_t>(picture.width) * picture.height * 4);
        } else {
            EXPECT_TRUE(picture.rgba.empty());
        }
    }
}

TEST(PictureDecode, UndecodableDataGivesBlackPictureOfStatedSizeAndReportsOnStderr) {
    std::vector<uint8_t> file = corner_tiff(COMPRESSION_ADOBE_DEFLATE);
    uint32_t offset;
    uint32_t count;
    std::memcpy(&offset, &file[ifd_entry(file, TIFFTAG_STRIPOFFSETS) + 8], 4);
    std::memcpy(&count, &file[ifd_entry(file, TIFFTAG_STRIPBYTECOUNTS) + 8], 4);
    std::vector<uint8_t> garbled = file;
    // The whole strip becomes 0xff, which is no valid start of a Deflate stream, while the
    // directory stays intact. The size is therefore still known though the pixels are not.
    std::fill(garbled.begin() + offset, garbled.begin() + offset + count, 0xff);
    std::vector<uint8_t> beyond = file;
    const uint32_t far = 0x7fffffff;
    // Here the strip data is intact but its offset points far past the end of the file, so the
    // read fails before any decompression.
    std::memcpy(&beyond[ifd_entry(file, TIFFTAG_STRIPOFFSETS) + 8], &far, 4);

    for (const auto* bytes : {&garbled, &beyond}) {
        Picture picture;
        testing::internal::CaptureStderr();
        bool decoded = decode(*bytes, picture);
        // The capture is ended before the first assertion that can leave the test, so a failure
        // does not leave stderr redirected.
        std::string reported = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(decoded);
        EXPECT_EQ(picture.width, CORNERS_W);
        EXPECT_EQ(picture.height, CORNERS_H);
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            // The OR of the three channels is zero only when each of them is. Alpha is not checked
            // here.
            EXPECT_EQ(picture.rgba[i] | picture.rgba[i + 1] | picture.rgba[i + 2], 0) << "pixel " << i / 4;
        }
        EXPECT_FALSE(reported.empty());
    }
}

TEST(PictureDecode, OversizedHeadersAreRefusedBeforeAllocating) {
    // The decoder does not catch allocation failure: an attempt at any of the refused sizes
    // would end the test rather than return false.
    struct Case {
        uint32_t width, height;
        int max_side;
        bool accepted;
    };
    const Case cases[] = {
        {100000, 100000, MAX_SIDE, false},  // side beyond the largest texture
        {4097, 1, 4096, false},             // one side just beyond
        {65536, 65536, 100000, false},      // 16 GiB, whose byte count wraps to 0 in 32 bits
        {5000, 5000, 8192, false},          // sides allowed, 100 MB decoded is not
        {4096, 4096, 4096, true},           // exactly 64 MiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Picture picture;
        // The accepted case has one byte of strip data for 16 million pixels, so libtiff may
        // complain about it. That output is captured and dropped, as this test is about sizes
        // alone.
        testing::internal::CaptureStderr();
        bool decoded = decode(announcing_tiff(c.width, c.height), picture, true, c.max_side);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(decoded, c.accepted);
        EXPECT_EQ(picture.width, c.accepted ? static_cast<int>(c.width) : 0);
    }
}

// ---------------------------------------------------------------------------------------------
// BMP
// ---------------------------------------------------------------------------------------------

TEST(PictureDecode, BmpDecodesUprightWithOrWithoutTiff) {
    for (bool top_down : {false, true}) {
        SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
        Picture picture;
        // TIFF support is switched off here, so BMP decoding must not depend on it.
        ASSERT_TRUE(decode(corner_bmp(top_down), picture, false));
        expect_pixels(picture, CORNERS_W, CORNERS_H, corner_colours());
    }
}

TEST(PictureDecode, BrokenOrOversizedBmpIsRefused) {
    std::vector<uint8_t> whole = corner_bmp(false);
    // The whole file is 78 bytes. Keeping 30 cuts into the info header, and dropping 14 leaves 10
    // of the 24 pixel bytes. The last two inputs are complete files with huge announced sides, one
    // for each row order; 65536 x 65536 pixels is 2^32, which wraps to 0 in 32 bits.
    const std::vector<std::vector<uint8_t>> inputs = {
        std::vector<uint8_t>(whole.begin(), whole.begin() + 30),
        std::vector<uint8_t>(whole.begin(), whole.end() - 14),
        corner_bmp(false, 100000, 100000),
        corner_bmp(true, 65536, 65536),
    };
    for (const auto& bytes : inputs) {
        Picture picture;
        EXPECT_FALSE(decode(bytes, picture));
        EXPECT_TRUE(picture.rgba.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Colour key and resample
// ---------------------------------------------------------------------------------------------

TEST(PictureDecode, ColourKeyMakesOnlyPureBlackTransparentAndDiscardsFileAlpha) {
    struct Case {
        std::array<uint8_t, 4> in;
        uint8_t alpha;
    };
    // The near-black colours differ from black by 1 in a single channel and must come out opaque.
    // The alphas going in vary to show that the result depends on colour alone: black with 255
    // becomes 0, white with 0 becomes 255.
    const Case cases[] = {{{0, 0, 0, 255}, 0},   {{0, 0, 0, 0}, 0},     {{1, 0, 0, 0}, 255},
                          {{0, 1, 0, 128}, 255}, {{0, 0, 1, 255}, 255}, {{255, 255, 255, 0}, 255}};
    Picture picture{static_cast<int>(std::size(cases)), 1, {}};
    for (const Case& c : cases) picture.rgba.insert(picture.rgba.end(), c.in.begin(), c.in.end());
    apply_colour_key(picture);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(picture.rgba[i * 4 + ch], cases[i].in[ch]);
        EXPECT_EQ(picture.rgba[i * 4 + 3], cases[i].alpha);
    }
}

TEST(PictureDecode, ResampleOfUniformPictureStaysUniform) {
    const std::array<uint8_t, 4> colour = {37, 141, 250, 255};
    struct Case {
        int sw, sh, w, h;
    };
    // Enlarging, shrinking, keeping the size and spreading a single pixel, mostly at uneven
    // ratios. Weights that did not add up to one, or rounding that drifted, would shift the flat
    // colour.
    for (const Case& c : {Case{7, 5, 800, 600}, Case{1000, 700, 13, 9}, Case{3, 3, 3, 3}, Case{1, 1, 5, 2}}) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        Picture out = resample_picture(uniform_picture(c.sw, c.sh, colour), c.w, c.h);
        ASSERT_EQ(out.width, c.w);
        ASSERT_EQ(out.height, c.h);
        EXPECT_EQ(out.rgba, uniform_picture(c.w, c.h, colour).rgba);
    }
}

TEST(PictureDecode, ResampleDoublingKeepsEverySourceValue) {
    // At exactly twice the size each target pixel lies within one source pixel, so nothing is
    // blended and random bytes must come through unchanged, alpha included.
    Picture source{400, 300, std::vector<uint8_t>(400 * 300 * 4)};
    uint32_t state = 99;
    for (uint8_t& v : source.rgba) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(state >> 24);
    }
    Picture out = resample_picture(source, 800, 600);
    ASSERT_EQ(out.rgba.size(), 800u * 600u * 4u);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            size_t o = (static_cast<size_t>(y) * 800 + x) * 4;
            // Halving with integer division finds the source: target (799, 599) comes from (399,
            // 299).
            size_t s = (static_cast<size_t>(y / 2) * 400 + x / 2) * 4;
            ASSERT_EQ(std::memcmp(&out.rgba[o], &source.rgba[s], 4), 0) << x << "," << y;
        }
    }
}

TEST(PictureDecode, ResampleWeighsSourcePixelsByCoveredArea) {
    // 3 pixels onto 2: the first target covers one and a half source pixels.
    Picture row{3, 1, {0, 0, 0, 255, 90, 90, 90, 255, 180, 180, 180, 255}};
    Picture out = resample_picture(row, 2, 1);
    // Each target spans 1.5 source pixels: (0 + 90 x 0.5) / 1.5 = 30 and (90 x 0.5 + 180) / 1.5 =
    // 150.
    EXPECT_EQ(out.rgba, (std::vector<uint8_t>{30, 30, 30, 255, 150, 150, 150, 255}));
    // 2 onto 1 rounds the exact half upward; 2 x 2 onto 1 x 1 averages all four.
    EXPECT_EQ(resample_picture(Picture{2, 1, {0, 0, 0, 0, 255, 1, 2, 3}}, 1, 1).rgba,
              (std::vector<uint8_t>{128, 1, 1, 2}));
    EXPECT_EQ(resample_picture(Picture{1, 2, {10, 0, 0, 0, 20, 0, 0, 0}}, 1, 1).rgba,
              (std::vector<uint8_t>{15, 0, 0, 0}));
    // A target without width gives a picture without pixels.
    EXPECT_TRUE(resample_picture(row, 0, 5).rgba.empty());
}

// Pixels handed to the workers come back as decode_picture gives them, keyed where asked, whatever
// order they are taken in; what libtiff reports while they decode is written once they are
// settled, all of it, in the order they were started.
TEST(PictureWorkers, GiveWhatADecodeAtLoadGivesAndReportInStartOrder) {
    std::vector<uint8_t> garbled = corner_tiff(COMPRESSION_ADOBE_DEFLATE);
    uint32_t offset;
    std::memcpy(&offset, &garbled[ifd_entry(garbled, TIFFTAG_STRIPOFFSETS) + 8], 4);
    // Changing the strip's first byte spoils the header of its zlib stream, so decoding it makes
    // libtiff report an error while the picture's size stays readable.
    garbled[offset] ^= 0x5a;
    std::vector<uint8_t> wide(64 * 48 * 3);
    // A 9216-byte picture among the 3 x 2 ones gives the workers jobs of unequal length.
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>(i % 7 == 0 ? 0 : i * 13);
    // The garbled file stands at index 1 and 4, so with twelve jobs cycling through five files,
    // jobs 1, 4, 6, 9 and 11 produce reports.
    const std::vector<uint8_t> files[] = {corner_tiff(COMPRESSION_ADOBE_DEFLATE), garbled,
                                          tiff_bytes(TiffLayout{}, 64, 48, wide), corner_tiff(), garbled};
    constexpr int JOBS = 12;
    Picture expected[JOBS];
    std::string reports;  // what decoding each at load writes, in order
    PictureJob* jobs[JOBS];
    for (int i = 0; i < JOBS; ++i) {
        const std::vector<uint8_t>& file = files[i % 5];
        // Jobs started in earlier passes may still be running during this capture. The expected
        // text stays right because the workers' reports are held back until pictures_settle.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(decode(file, expected[i]));
        reports += testing::internal::GetCapturedStderr();
        // Every third expected picture is keyed, by the same i % 3 rule that is passed to
        // picture_job_start below.
        if (i % 3 == 0) apply_colour_key(expected[i]);
        Picture header;
        std::unique_ptr<PictureDecode> rest;
        // The start step gets its own copy of the bytes, as files is used again by later jobs. It
        // fills in the size alone and leaves the pixel work in rest.
        ASSERT_TRUE(decode_picture_start(std::vector<uint8_t>(file), true, MAX_SIDE, header,
                                         PICTURE_MAX_BYTES, nullptr, rest));
        ASSERT_TRUE(rest);
        EXPECT_EQ(header.width, expected[i].width);
        EXPECT_EQ(header.height, expected[i].height);
        EXPECT_TRUE(header.rgba.empty());
        jobs[i] = picture_job_start(rest, header, i % 3 == 0);
        ASSERT_NE(jobs[i], nullptr);
    }
    // Without this, two empty strings would compare equal at the end and the report order would go
    // untested. ZIPDecode is the name libtiff puts on its Deflate decoding errors.
    ASSERT_NE(reports.find("ZIPDecode"), std::string::npos) << reports;
    testing::internal::CaptureStderr();
    // Jobs are taken last to first, the reverse of their start, so reports written in the order of
    // taking would fail the final comparison.
    for (int i = JOBS - 1; i >= 0; --i) {
        const Picture taken = picture_job_take(jobs[i]);
        EXPECT_EQ(taken.width, expected[i].width) << i;
        EXPECT_EQ(taken.height, expected[i].height) << i;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of pixel bytes.
        EXPECT_TRUE(taken.rgba == expected[i].rgba) << i;
    }
    // Settling has to come before the capture ends, since that is when the held reports are
    // written.
    pictures_settle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), reports);
}
