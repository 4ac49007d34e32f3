// Writing the pictures: RGB Deflate TIFF through libtiff, and PNG through libpng for previews.
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>

#include "pictures.h"

// Writes an RgbImage to disk, here as a TIFF and below as a PNG. Both take the packed three-byte
// pixels of image.rgb one row at a time from the top, so rgb must hold width * height * 3 bytes.
// Failure to open the file or to write a row returns false, after the open handles are released.
bool picture_write_tiff(const std::string& path, const RgbImage& image) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Deflate under its current code 8; the old code 32946 is refused by the intro's loader.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // Quality and predictor are tags of the Deflate codec, which libtiff knows only once the
    // compression is set, so they must follow it.
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 9);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // The default strip size is worked out from the bytes in a row, so width, bit depth and
    // samples per pixel must be set before this.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    bool ok = true;
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
    for (int y = 0; y < image.height && ok; ++y) {
        // The horizontal predictor may difference the buffer it is handed in place; the copy keeps
        // the caller's image unchanged.
        std::copy_n(image.rgb.begin() + static_cast<size_t>(y) * row.size(), row.size(), row.begin());
        ok = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

bool picture_write_png(const std::string& path, const RgbImage& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handlers given, libpng reports a failure in a later call by jumping back to
    // this setjmp, which then returns non-zero and runs the same cleanup. It must therefore come
    // before the first call that can fail.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.rgb.data() + static_cast<size_t>(y) * image.width * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show only here.
    return std::fclose(file) == 0;
}
