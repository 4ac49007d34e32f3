// Picture decoding: TIFF through libtiff and BMP through SDL, colour key, resample.
#include "platform/picture_decode.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/tiff_calls.h"

// ---------------------------------------------------------------------------------------------
// Size limits shared by both formats
// ---------------------------------------------------------------------------------------------

// True when a width x height picture may be allocated: both sides in 1..max_side and the decoded
// RGBA size, computed in 64 bits, within max_bytes (never above PICTURE_MAX_BYTES).
static bool picture_size_allowed(int64_t width, int64_t height, int max_side, int64_t max_bytes) {
    if (width <= 0 || height <= 0 || width > max_side || height > max_side) return false;
    return width * height * 4 <= std::min(max_bytes, PICTURE_MAX_BYTES);
}

// ---------------------------------------------------------------------------------------------
// TIFF
// ---------------------------------------------------------------------------------------------

// The client procedures read the file from a PictureDecode's bytes.
static tmsize_t tiff_memory_read(thandle_t handle, void* buffer, tmsize_t count) {
    PictureDecode* memory = static_cast<PictureDecode*>(handle);
    const uint64_t size = memory->size;
    if (count <= 0 || memory->position >= size) return 0;
    uint64_t available = size - memory->position;
    uint64_t n = std::min<uint64_t>(available, static_cast<uint64_t>(count));
    std::memcpy(buffer, memory->data + memory->position, n);
    memory->position += n;
    return static_cast<tmsize_t>(n);
}

static tmsize_t tiff_memory_write(thandle_t, void*, tmsize_t) { return 0; }

static toff_t tiff_memory_seek(thandle_t handle, toff_t offset, int whence) {
    PictureDecode* memory = static_cast<PictureDecode*>(handle);
    // toff_t is unsigned; relative seeks arrive as two's-complement offsets.
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(memory->position);
    if (whence == SEEK_END) base = static_cast<int64_t>(memory->size);
    int64_t target = base + static_cast<int64_t>(offset);
    if (whence == SEEK_SET) target = static_cast<int64_t>(offset);
    if (target < 0) return static_cast<toff_t>(-1);
    memory->position = static_cast<uint64_t>(target);
    return memory->position;
}

static int tiff_memory_close(thandle_t) { return 0; }
static toff_t tiff_memory_size(thandle_t handle) { return static_cast<PictureDecode*>(handle)->size; }
// libtiff reads mapped files straight from the mapping and never writes to it, as it does with
// its own read-only file mappings. Reading through a mapping also avoids libtiff 4.5 refusing
// uncompressed tiles when it has to buffer them itself.
static int tiff_memory_map(thandle_t handle, void** base, toff_t* size) {
    PictureDecode* memory = static_cast<PictureDecode*>(handle);
    *base = const_cast<uint8_t*>(memory->data);
    *size = memory->size;
    return 1;
}
static void tiff_memory_unmap(thandle_t, void*, toff_t) {}

// libtiff's error and warning texts go to standard error, or are kept for later while the pixels
// are decoded away from the caller (up to PICTURE_REPORTS_KEPT; the rest is written at once).
static int tiff_report(TIFF*, void* user, const char* module, const char* format, va_list args) {
    PictureDecode* decode = static_cast<PictureDecode*>(user);
    if (decode->keep_reports && decode->reports.size() < PICTURE_REPORTS_KEPT) {
        if (module != nullptr) (decode->reports += module) += ": ";
        va_list measure;
        va_copy(measure, args);
        const int n = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (n > 0) {
            const size_t at = decode->reports.size();
            decode->reports.resize(at + static_cast<size_t>(n) + 1);
            std::vsnprintf(decode->reports.data() + at, static_cast<size_t>(n) + 1, format, args);
            decode->reports.back() = '\n';  // over the terminating zero
        } else {
            decode->reports += '\n';
        }
        return 1;
    }
    if (!decode->keep_reports && decode->before_report != nullptr) decode->before_report();
    if (module != nullptr) std::fprintf(stderr, "%s: ", module);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    return 1;
}

PictureDecode::~PictureDecode() {
    if (tiff != nullptr) tiff_calls()->close(tiff);
}

// Opens the TIFF and checks its header: on success decode->tiff is open and out has the stated
// size, without pixels.
static bool open_tiff(PictureDecode* decode, int max_side, int64_t max_bytes, Picture& out) {
    const TiffCalls* t = tiff_calls();
    if (t == nullptr) return false;
    TIFFOpenOptions* options = t->open_options_alloc();
    if (options == nullptr) return false;
    // No single allocation inside libtiff may exceed what a whole accepted picture may take.
    t->set_max_single_mem_alloc(options, static_cast<tmsize_t>(PICTURE_MAX_BYTES));
    t->set_error_handler(options, tiff_report, decode);
    t->set_warning_handler(options, tiff_report, decode);
    TIFF* tiff =
        t->client_open("picture", "r", decode, tiff_memory_read, tiff_memory_write, tiff_memory_seek,
                       tiff_memory_close, tiff_memory_size, tiff_memory_map, tiff_memory_unmap, options);
    t->open_options_free(options);
    if (tiff == nullptr) return false;

    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t compression = COMPRESSION_NONE;
    bool ok = t->get_field(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
              t->get_field(tiff, TIFFTAG_IMAGELENGTH, &height) == 1;
    t->get_field_defaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // Old-style JPEG and the old Deflate code are refused outright, and so is JBIG: its decoder
    // allocates for the size its own stream header states and ends the process when that fails.
    if (compression == COMPRESSION_OJPEG || compression == COMPRESSION_DEFLATE ||
        compression == COMPRESSION_JBIG)
        ok = false;
    // The size is checked before anything is allocated for the pixels.
    if (ok) ok = picture_size_allowed(width, height, max_side, max_bytes);
    if (!ok) {
        t->close(tiff);
        return false;
    }
    decode->tiff = tiff;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    return true;
}

void decode_picture_finish(PictureDecode& decode, Picture& out) {
    const TiffCalls* t = tiff_calls();  // there: the header was read with it
    TIFF* tiff = decode.tiff;
    const uint32_t width = static_cast<uint32_t>(out.width);
    const uint32_t height = static_cast<uint32_t>(out.height);
    // The raster has exactly the file's size, and starts transparent black so that data which
    // cannot be decoded leaves a blank picture of the stated size.
    const size_t texels = static_cast<size_t>(width) * height;
    if constexpr (std::endian::native == std::endian::little) {
        // libtiff packs red in the low byte: in memory its texels already read red, green, blue,
        // alpha, so it decodes straight into the picture (start-up reads a backdrop).
        out.rgba.assign(texels * 4, 0);
        t->read_rgba_image_oriented(tiff, width, height, reinterpret_cast<uint32_t*>(out.rgba.data()),
                                    ORIENTATION_TOPLEFT, 0);
    } else {
        std::vector<uint32_t> raster(texels, 0);
        t->read_rgba_image_oriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
        out.rgba.resize(texels * 4);
        for (size_t i = 0; i < texels; ++i) {
            const uint32_t texel = raster[i];
            out.rgba[i * 4 + 0] = static_cast<uint8_t>(TIFFGetR(texel));
            out.rgba[i * 4 + 1] = static_cast<uint8_t>(TIFFGetG(texel));
            out.rgba[i * 4 + 2] = static_cast<uint8_t>(TIFFGetB(texel));
            out.rgba[i * 4 + 3] = static_cast<uint8_t>(TIFFGetA(texel));
        }
    }
    t->close(tiff);
    decode.tiff = nullptr;
    decode.data = nullptr;
    decode.size = 0;
    std::vector<uint8_t>().swap(decode.owned);
}

// ---------------------------------------------------------------------------------------------
// BMP
// ---------------------------------------------------------------------------------------------

static uint32_t read_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads the size a BMP header announces, so that an absurd one is refused before the loader
// allocates for it. False when the header is too short to hold a size.
static bool bmp_announced_size(const uint8_t* data, size_t size, int64_t& width, int64_t& height) {
    if (size < 26) return false;
    uint32_t header_size = read_le32(data + 14);
    if (header_size == 12) {  // the old core header: 16-bit unsigned sides
        width = data[18] | data[19] << 8;
        height = data[20] | data[21] << 8;
    } else {  // the info headers: 32-bit signed sides, a negative height for top-down rows
        width = static_cast<int32_t>(read_le32(data + 18));
        height = static_cast<int32_t>(read_le32(data + 22));
        if (height < 0) height = -height;
    }
    return true;
}

static bool decode_bmp(const uint8_t* data, size_t size, int max_side, int64_t max_bytes, Picture& out) {
    int64_t width = 0;
    int64_t height = 0;
    if (size > static_cast<size_t>(INT32_MAX)) return false;
    if (!bmp_announced_size(data, size, width, height) ||
        !picture_size_allowed(width, height, max_side, max_bytes)) {
        return false;
    }
    SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (stream == nullptr) return false;
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
    if (loaded == nullptr) return false;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (converted == nullptr) return false;
    bool ok = picture_size_allowed(converted->w, converted->h, max_side, max_bytes) &&
              SDL_LockSurface(converted) == 0;
    if (ok) {
        out.width = converted->w;
        out.height = converted->h;
        size_t row_bytes = static_cast<size_t>(converted->w) * 4;
        out.rgba.resize(row_bytes * converted->h);
        const uint8_t* pixels = static_cast<const uint8_t*>(converted->pixels);
        for (int y = 0; y < converted->h; ++y) {
            std::memcpy(out.rgba.data() + y * row_bytes, pixels + static_cast<size_t>(y) * converted->pitch,
                        row_bytes);
        }
        SDL_UnlockSurface(converted);
    }
    SDL_FreeSurface(converted);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------------------------

// Both decode_picture and decode_picture_start: the file's bytes are data, held by owned when the
// pixels may be decoded after the call.
static bool start_decode(const uint8_t* data, size_t size, std::vector<uint8_t>* owned, bool tiff_enabled,
                         int max_side, Picture& out, int64_t max_bytes, void (*before_report)(),
                         std::unique_ptr<PictureDecode>& rest) {
    out = Picture{};
    rest.reset();
    if (data == nullptr || size < 2) return false;
    bool little_tiff = size >= 4 && std::memcmp(data, "II*\0", 4) == 0;
    bool big_tiff = size >= 4 && std::memcmp(data, "MM\0*", 4) == 0;
    bool ok = false;
    if (little_tiff || big_tiff) {
        if (tiff_enabled) {
            auto decode = std::make_unique<PictureDecode>();
            if (owned) decode->owned = std::move(*owned);
            decode->data = owned ? decode->owned.data() : data;
            decode->size = size;
            decode->before_report = before_report;
            ok = open_tiff(decode.get(), max_side, max_bytes, out);
            if (ok) rest = std::move(decode);
        }
    } else if (data[0] == 'B' && data[1] == 'M') {
        ok = decode_bmp(data, size, max_side, max_bytes, out);
    }
    if (!ok) out = Picture{};
    return ok;
}

bool decode_picture_start(std::vector<uint8_t>&& data, bool tiff_enabled, int max_side, Picture& out,
                          int64_t max_bytes, void (*before_report)(), std::unique_ptr<PictureDecode>& rest) {
    return start_decode(data.data(), data.size(), &data, tiff_enabled, max_side, out, max_bytes,
                        before_report, rest);
}

bool decode_picture(const uint8_t* data, size_t size, bool tiff_enabled, int max_side, Picture& out,
                    int64_t max_bytes) {
    std::unique_ptr<PictureDecode> rest;
    if (!start_decode(data, size, nullptr, tiff_enabled, max_side, out, max_bytes, nullptr, rest))
        return false;
    if (rest) decode_picture_finish(*rest, out);
    return true;
}

void apply_colour_key(Picture& picture) {
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        bool black = picture.rgba[i] == 0 && picture.rgba[i + 1] == 0 && picture.rgba[i + 2] == 0;
        picture.rgba[i + 3] = black ? 0 : 255;
    }
}

// Box resample in exact integer arithmetic. Along x, target pixel x covers source coordinates
// [x * sw / w, (x + 1) * sw / w); measured in units of 1 / w source pixel that is [x * sw,
// (x + 1) * sw), and source pixel i covers [i * w, (i + 1) * w), so every overlap is a whole
// number of units and each target pixel's weights sum to sw (likewise sh along y).
Picture resample_picture(const Picture& picture, int w, int h) {
    Picture result;
    const int64_t sw = picture.width;
    const int64_t sh = picture.height;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || picture.rgba.size() != static_cast<size_t>(sw * sh * 4)) {
        return result;
    }
    result.width = w;
    result.height = h;
    result.rgba.resize(static_cast<size_t>(w) * h * 4);
    std::vector<uint64_t> row_sums(static_cast<size_t>(w) * 4);  // one source row resampled along x
    std::vector<uint64_t> sums(static_cast<size_t>(w) * 4);      // weighted rows of one target row
    const uint64_t total = static_cast<uint64_t>(sw) * static_cast<uint64_t>(sh);

    for (int64_t y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const int64_t y_begin = y * sh;
        const int64_t y_end = (y + 1) * sh;
        for (int64_t j = y_begin / h; j * h < y_end; ++j) {
            const uint64_t y_weight = std::min((j + 1) * h, y_end) - std::max(j * h, y_begin);
            const uint8_t* source_row = picture.rgba.data() + j * sw * 4;
            for (int64_t x = 0; x < w; ++x) {
                const int64_t x_begin = x * sw;
                const int64_t x_end = (x + 1) * sw;
                uint64_t channel[4] = {0, 0, 0, 0};
                for (int64_t i = x_begin / w; i * w < x_end; ++i) {
                    const uint64_t x_weight = std::min((i + 1) * w, x_end) - std::max(i * w, x_begin);
                    for (int c = 0; c < 4; ++c) channel[c] += x_weight * source_row[i * 4 + c];
                }
                for (int c = 0; c < 4; ++c) row_sums[x * 4 + c] = channel[c];
            }
            for (size_t k = 0; k < sums.size(); ++k) sums[k] += y_weight * row_sums[k];
        }
        uint8_t* target_row = result.rgba.data() + y * w * 4;
        for (size_t k = 0; k < sums.size(); ++k) {
            target_row[k] = static_cast<uint8_t>((sums[k] + total / 2) / total);
        }
    }
    return result;
}
