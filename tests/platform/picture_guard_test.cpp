// Guards in front of libtiff for input classes that fuzzing showed to take the process down.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_read.h"
#include "platform/picture_decode.h"

namespace {

// A small gray TIFF written by libtiff with the given compression; empty when it cannot encode it.
std::vector<uint8_t> gray_tiff(uint16_t compression, uint16_t bits) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zt_guard_" + std::to_string(getpid()) + ".tif")).string();
    std::vector<uint8_t> bytes;
    if (TIFF* tiff = TIFFOpen(path.c_str(), "w")) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8u);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4u);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4u);
        std::vector<uint8_t> strip(8 * 4 * bits / 8, 0x5A);
        const bool ok =
            TIFFWriteEncodedStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size())) >= 0;
        TIFFClose(tiff);
        if (ok) read_whole_file(path.c_str(), PICTURE_FILE_LIMIT, 0, bytes);
    }
    std::filesystem::remove(path);
    return bytes;
}

// The file fuzzing found: a JBIG strip whose stream header states a picture of petabytes; the
// JBIG decoder aborts the process when its allocation fails.
std::vector<uint8_t> hostile_jbig() {
    std::vector<uint8_t> bytes;
    const char* root = std::getenv("ZT_SOURCE_DIR");
    read_whole_file(
        (std::string(root ? root : ".") + "/fuzz/regressions/picture/crash-jbig-stream-size").c_str(),
        PICTURE_FILE_LIMIT, 0, bytes);
    return bytes;
}

}  // namespace

TEST(PictureGuard, JbigCompressedTiffsAreRefusedBeforeDecoding) {
    const std::vector<uint8_t> hostile = hostile_jbig();
    ASSERT_FALSE(hostile.empty());
    Picture picture;
    EXPECT_FALSE(decode_picture(hostile.data(), hostile.size(), true, 16384, picture));
    EXPECT_EQ(picture.width, 0);
    EXPECT_TRUE(picture.rgba.empty());

    if (!TIFFIsCODECConfigured(COMPRESSION_JBIG)) GTEST_SKIP() << "libtiff built without JBIG";
    const std::vector<uint8_t> plain = gray_tiff(COMPRESSION_JBIG, 1);
    ASSERT_FALSE(plain.empty());
    EXPECT_FALSE(decode_picture(plain.data(), plain.size(), true, 16384, picture)) << "a well-formed one too";
}

TEST(PictureGuard, OtherBilevelCompressionsStillDecode) {
    for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_CCITTFAX4, COMPRESSION_PACKBITS}) {
        const std::vector<uint8_t> bytes = gray_tiff(compression, 1);
        ASSERT_FALSE(bytes.empty()) << compression;
        Picture picture;
        EXPECT_TRUE(decode_picture(bytes.data(), bytes.size(), true, 16384, picture)) << compression;
        EXPECT_EQ(picture.width, 8) << compression;
    }
}
