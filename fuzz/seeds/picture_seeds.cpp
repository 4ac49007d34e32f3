// Writes small seed pictures for the picture fuzz target: TIFFs of every colour model, bit depth,
// compression, layout and orientation the decoder's reader handles, and BMPs of every header and
// pixel format. Usage: picture_seeds DIR
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Generates a spread of small pictures, all 13 by 7 pixels, in the folder named on the command
// line. A TiffKind or BmpSpec describes one file; write_tiffs and write_bmps enumerate the
// variants and pass each to write_tiff or write_bmp. TIFFs are encoded by libtiff from synthetic
// samples, while BMPs are assembled byte by byte in memory. Both writers take the folder from
// out_dir, so main sets it first, and both add to the shared count that decides the exit status.
constexpr uint32_t WIDTH = 13;  // odd sides leave partial tiles, strips and subsampling blocks
constexpr uint32_t HEIGHT = 7;

std::string out_dir;  // where the files go
int written = 0;      // files written so far

// One TIFF variant.
struct TiffKind {
    // The first three fields have no defaults, so each variant states them. The rest are filled by
    // position in the braced lists of write_tiffs, so reordering fields would silently change
    // those variants.
    uint16_t photometric;
    uint16_t bits;
    uint16_t samples;    // samples per pixel, extra samples included
    uint16_t extra = 0;  // EXTRASAMPLE_* of the last sample, when samples exceed the colours
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
    bool big_endian = false;
    uint16_t predictor = 0;    // 0 leaves the tag out
    uint16_t subsampling = 0;  // YCbCr: horizontal and vertical factor (1, 2 or 4); 0 leaves it out
    uint16_t sample_format = SAMPLEFORMAT_UINT;
};

// Colour channels without extra samples; write_tiff treats whatever a variant has beyond this as
// extra samples. The default covers grey, palette, mask and LogL pictures, which have one channel.
uint16_t colour_samples(uint16_t photometric) {
    switch (photometric) {
        case PHOTOMETRIC_RGB:
        case PHOTOMETRIC_YCBCR:
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
        case PHOTOMETRIC_LOGLUV:
            return 3;
        case PHOTOMETRIC_SEPARATED:
            return 4;
        default:
            return 1;
    }
}

// Bytes of one strip or tile of `rows` rows and `columns` columns for one plane (or all samples when
// contiguous), as the raw data is laid out.
size_t block_bytes(const TiffKind& s, uint32_t columns, uint32_t rows) {
    // With separate planes each block holds a single sample per pixel, and write_tiff writes one
    // set of blocks per plane.
    const uint32_t per_pixel = s.planar == PLANARCONFIG_CONTIG ? s.samples : 1;
    // Subsampled contiguous YCbCr is stored as blocks of f * f luma samples followed by one Cb and
    // one Cr. A factor of 1 gives the usual three samples per pixel, so the ordinary formula below
    // serves it.
    if (s.photometric == PHOTOMETRIC_YCBCR && s.subsampling > 1 && s.planar == PLANARCONFIG_CONTIG) {
        const uint32_t f = s.subsampling;
        // Partial blocks at the right and bottom count as whole ones. For 13 columns, 4 rows and f
        // = 2 this is 7 * 2 = 14 blocks of 6 samples, or 84 bytes at 8 bits.
        const uint32_t blocks = ((columns + f - 1) / f) * ((rows + f - 1) / f);
        return static_cast<size_t>(blocks) * (f * f + 2) * s.bits / 8;
    }
    const size_t row_bits = static_cast<size_t>(columns) * per_pixel * s.bits;
    // Each row is rounded up to a whole byte before multiplying, because TIFF rows start on byte
    // boundaries. At 1 bit, 13 columns take 2 bytes per row, so 3 rows take 6 bytes and not the 5
    // that 39 packed bits would need.
    return (row_bits + 7) / 8 * rows;
}

// A deterministic, non-constant byte pattern; floats for the log encodings take plain values.
void fill(std::vector<uint8_t>& bytes, const TiffKind& s, int salt) {
    if (s.sample_format == SAMPLEFORMAT_IEEEFP) {
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            // The values stay between 0.05 and 0.95, so the logarithmic encodings never meet zero
            // or a negative number.
            float v = 0.05f + 0.9f * std::fabs(std::sin(0.37f * static_cast<float>(i / 4 + salt)));
            // The buffer holds plain bytes, so the float is copied in rather than written through
            // a cast pointer.
            std::memcpy(&bytes[i], &v, 4);
        }
        return;
    }
    // The salt makes strips and planes differ from each other, and the i >> 3 term keeps the
    // pattern from simply repeating every 256 bytes.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + salt * 11 + (i >> 3));
}

// The numbers are the raw tag values. An 8-bit RGB picture with alpha, uncompressed and in strips,
// becomes tiff_p2_b8_s4_c1_pl1_o1_strip_pr0_ss0_f1.tif.
std::string tiff_name(const TiffKind& s) {
    char name[160];
    std::snprintf(name, sizeof name, "%s/tiff_p%u_b%u_s%u_c%u_pl%u_o%u_%s%s_pr%u_ss%u_f%u.tif",
                  out_dir.c_str(), s.photometric, s.bits, s.samples, s.compression, s.planar, s.orientation,
                  s.tiled ? "tile" : "strip", s.big_endian ? "_be" : "", s.predictor, s.subsampling,
                  s.sample_format);
    return name;
}

// Writes one TIFF; variants the library cannot encode are left out quietly.
void write_tiff(const TiffKind& s) {
    // Which codecs exist depends on how libtiff was built, so a missing one is skipped before a
    // file is created.
    if (s.compression != COMPRESSION_NONE && !TIFFIsCODECConfigured(s.compression)) return;
    const std::string path = tiff_name(s);
    // The second letter of the mode fixes the byte order of the file, b for big-endian and l for
    // little-endian, whatever the host uses.
    TIFF* tiff = TIFFOpen(path.c_str(), s.big_endian ? "wb" : "wl");
    if (!tiff) return;
    bool ok = true;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, WIDTH);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, HEIGHT);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, s.sample_format);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, s.planar);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, s.orientation);
    // The compression has to be set before the predictor, JPEG, SGILOG and PIXARLOG tags below,
    // since libtiff knows those tags only once their codec is selected.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, s.photometric);
    if (s.samples > colour_samples(s.photometric)) {
        std::vector<uint16_t> extras(s.samples - colour_samples(s.photometric), EXTRASAMPLE_UNSPECIFIED);
        // Only the last extra sample gets the requested meaning; any before it stay unspecified.
        // RGB with 4 samples has 4 - 3 = 1 extra, so that one takes s.extra.
        extras.back() = s.extra;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(extras.size()), extras.data());
    }
    if (s.predictor) TIFFSetField(tiff, TIFFTAG_PREDICTOR, s.predictor);
    if (s.subsampling) TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, s.subsampling, s.subsampling);
    if (s.compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 75);
        // In this mode the codec takes RGB samples and converts them to YCbCr itself, so the
        // buffer needs no subsampled layout and s.subsampling can stay 0.
        if (s.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    // The samples passed in are 32-bit floats, and the codec must be told so to read the buffer at
    // the right size.
    if (s.compression == COMPRESSION_SGILOG || s.compression == COMPRESSION_SGILOG24)
        TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    // The data format has to match s.bits, because block_bytes sizes the buffer from it;
    // compressions_for offers this codec for 8 and 16 bits only.
    if (s.compression == COMPRESSION_PIXARLOG)
        TIFFSetField(tiff, TIFFTAG_PIXARLOGDATAFMT,
                     s.bits == 8 ? PIXARLOGDATAFMT_8BIT : PIXARLOGDATAFMT_16BIT);
    if (s.photometric == PHOTOMETRIC_PALETTE) {
        // libtiff reads exactly 2^bits entries from each of the three arrays, so their length must
        // follow the bit depth set above.
        const size_t n = size_t{1} << s.bits;
        std::vector<uint16_t> r(n), g(n), b(n);
        for (size_t i = 0; i < n; ++i) {
            // Red rises over the full 16-bit range while green falls: 2 bits give red 0, 21845,
            // 43690, 65535. With at least 1 bit, n - 1 is never zero.
            r[i] = static_cast<uint16_t>(i * 65535 / (n - 1));
            g[i] = static_cast<uint16_t>(65535 - r[i]);
            b[i] = static_cast<uint16_t>((i * 7919) & 0xFFFF);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    // Separate planes have their own strips or tiles for each sample, so the loops below run once
    // per sample.
    const uint32_t planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
    if (s.tiled) {
        // TIFF requires tile sides to be multiples of 16. One such tile covers the whole 13 by 7
        // picture, so each plane needs just the tile at 0, 0.
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16u);
        // A tile is always stored whole, so the buffer covers all 16 by 16 pixels, including those
        // outside the picture.
        const size_t bytes = block_bytes(s, 16, 16);
        for (uint32_t plane = 0; plane < planes && ok; ++plane) {
            std::vector<uint8_t> tile(bytes);
            fill(tile, s, static_cast<int>(plane));
            ok = TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, 0, 0, 0, static_cast<uint16_t>(plane)),
                                      tile.data(), static_cast<tmsize_t>(tile.size())) >= 0;
        }
    } else {
        // Two strips for subsampled data (whole blocks per strip), otherwise a strip of 3 rows.
        const uint32_t rows = s.subsampling > 1 ? 4 : 3;
        // Must be set before TIFFComputeStrip and the first write, which use it to place the
        // strips.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
        for (uint32_t plane = 0; plane < planes && ok; ++plane) {
            for (uint32_t row = 0; row < HEIGHT && ok; row += rows) {
                // The last strip is shorter: 7 rows split into 3, 3 and 1, or into 4 and 3 for
                // subsampled data.
                const uint32_t n = std::min(rows, HEIGHT - row);
                std::vector<uint8_t> strip(block_bytes(s, WIDTH, n));
                fill(strip, s, static_cast<int>(row + plane));
                ok = TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, row, static_cast<uint16_t>(plane)),
                                           strip.data(), static_cast<tmsize_t>(strip.size())) >= 0;
            }
        }
    }
    // Closing writes the directory and releases the file, so it comes before a failed variant is
    // deleted.
    TIFFClose(tiff);
    if (!ok) {
        std::remove(path.c_str());
        return;
    }
    ++written;
}

// Compressions that can encode the given sample layout.
std::vector<uint16_t> compressions_for(uint16_t photometric, uint16_t bits, uint16_t samples) {
    // These are candidates only: write_tiff drops those whose codec is absent or whose encoding
    // fails.
    std::vector<uint16_t> c = {COMPRESSION_NONE,          COMPRESSION_LZW,  COMPRESSION_PACKBITS,
                               COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZMA, COMPRESSION_ZSTD};
    // The fax codings and JBIG work on two-level pictures with a single sample.
    if (bits == 1 && samples == 1) {
        c.push_back(COMPRESSION_CCITTRLE);
        c.push_back(COMPRESSION_CCITTFAX3);
        c.push_back(COMPRESSION_CCITTFAX4);
        c.push_back(COMPRESSION_JBIG);
    }
    // Palette indices are kept away from lossy coding, where a slightly changed index would mean
    // an unrelated colour.
    if (bits == 8 && photometric != PHOTOMETRIC_PALETTE) c.push_back(COMPRESSION_JPEG);
    if (bits == 8 && photometric == PHOTOMETRIC_RGB) c.push_back(COMPRESSION_WEBP);
    if ((bits == 8 || bits == 16) && photometric != PHOTOMETRIC_PALETTE) c.push_back(COMPRESSION_PIXARLOG);
    return c;
}

void write_tiffs() {
    struct Model {
        uint16_t photometric;
        std::vector<uint16_t> bits;
    };
    const std::vector<Model> models = {
        {PHOTOMETRIC_MINISWHITE, {1, 2, 4, 8, 16}},
        {PHOTOMETRIC_MINISBLACK, {1, 2, 4, 8, 16}},
        {PHOTOMETRIC_RGB, {8, 16}},
        {PHOTOMETRIC_PALETTE, {1, 2, 4, 8}},
        {PHOTOMETRIC_SEPARATED, {8, 16}},
        {PHOTOMETRIC_CIELAB, {8, 16}},
        {PHOTOMETRIC_ICCLAB, {8}},
        {PHOTOMETRIC_ITULAB, {8}},
        {PHOTOMETRIC_MASK, {1}},
    };
    // The periods 8, 3 and 5 share no factor, so the mix repeats only after 120 variants. Variant
    // 7, for example, gets orientation 8, tiles and big-endian order.
    int variant = 0;  // spreads orientations, tiling and byte order over the combinations
    for (const Model& m : models) {
        const uint16_t colours = colour_samples(m.photometric);
        for (uint16_t bits : m.bits) {
            // Without alpha, with unassociated and with associated alpha (not for palettes and masks).
            std::vector<uint16_t> extras = {0};
            // Alpha is added only from 8 bits up, so samples of less than a byte stay
            // single-channel.
            if (m.photometric != PHOTOMETRIC_PALETTE && m.photometric != PHOTOMETRIC_MASK && bits >= 8) {
                extras.push_back(EXTRASAMPLE_UNASSALPHA);
                extras.push_back(EXTRASAMPLE_ASSOCALPHA);
            }
            for (uint16_t extra : extras) {
                // Here 0 means no extra sample at all, so grey with alpha has 2 samples and CMYK
                // with alpha has 5.
                const uint16_t samples = static_cast<uint16_t>(colours + (extra ? 1 : 0));
                for (uint16_t compression : compressions_for(m.photometric, bits, samples)) {
                    TiffKind s{m.photometric, bits, samples, extra, compression};
                    s.orientation = static_cast<uint16_t>(1 + variant % 8);
                    s.tiled = variant % 3 == 1;
                    s.big_endian = variant % 5 == 2;
                    // Horizontal differencing in libtiff needs samples of at least 8 bits. Only
                    // even variants use it, so both codecs can also appear without it.
                    if ((compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE) &&
                        bits >= 8 && variant % 2 == 0)
                        s.predictor = PREDICTOR_HORIZONTAL;
                    write_tiff(s);
                    // A second, planar file reuses the same orientation, tiling and byte order;
                    // with one sample the two layouts would hold the same data.
                    if (samples > 1 && compression == COMPRESSION_NONE) {
                        s.planar = PLANARCONFIG_SEPARATE;
                        write_tiff(s);
                    }
                    // Counts even when write_tiff left the file out, so a combination keeps its
                    // orientation and layout whichever codecs libtiff has.
                    ++variant;
                }
            }
        }
    }
    // Every orientation of one plain colour picture, in strips and in tiles.
    for (uint16_t o = 1; o <= 8; ++o) {
        for (bool tiled : {false, true}) {
            TiffKind s{PHOTOMETRIC_RGB, 8, 4, EXTRASAMPLE_UNASSALPHA};
            s.orientation = o;
            s.tiled = tiled;
            write_tiff(s);
        }
    }
    // YCbCr: raw at every subsampling, and through JPEG.
    for (uint16_t f : {1, 2, 4}) {
        // With f = 2 a 16 by 16 tile holds 64 blocks of 6 bytes, 384 in all; 16 divides evenly by
        // each of the factors.
        TiffKind s{PHOTOMETRIC_YCBCR, 8, 3};
        s.subsampling = f;
        write_tiff(s);
        s.tiled = true;
        write_tiff(s);
    }
    write_tiff(TiffKind{PHOTOMETRIC_YCBCR, 8, 3, 0, COMPRESSION_JPEG});
    // Floating-point samples, and the log-luminance encodings that take them.
    write_tiff(TiffKind{PHOTOMETRIC_MINISBLACK, 32, 1, 0, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 1, false,
                        false, 0, 0, SAMPLEFORMAT_IEEEFP});
    // The floating-point predictor reorders the bytes of IEEE samples, so it goes with the float
    // sample format.
    write_tiff(TiffKind{PHOTOMETRIC_RGB, 32, 3, 0, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, 1, false,
                        false, PREDICTOR_FLOATINGPOINT, 0, SAMPLEFORMAT_IEEEFP});
    write_tiff(TiffKind{PHOTOMETRIC_LOGL, 32, 1, 0, COMPRESSION_SGILOG, PLANARCONFIG_CONTIG, 1, false, false,
                        0, 0, SAMPLEFORMAT_IEEEFP});
    write_tiff(TiffKind{PHOTOMETRIC_LOGLUV, 32, 3, 0, COMPRESSION_SGILOG, PLANARCONFIG_CONTIG, 1, false,
                        false, 0, 0, SAMPLEFORMAT_IEEEFP});
    write_tiff(TiffKind{PHOTOMETRIC_LOGLUV, 32, 3, 0, COMPRESSION_SGILOG24, PLANARCONFIG_CONTIG, 1, false,
                        false, 0, 0, SAMPLEFORMAT_IEEEFP});
}

// ---- BMP ----------------------------------------------------------------------------------

void put16(std::vector<uint8_t>& b, uint32_t v) {
    // BMP fields are little-endian; pushing the low byte first gives that order on any host. put32
    // turns 0x12345678 into 78 56 34 12.
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// One BMP variant: header size 12 (core), 40 (info), 108 (v4) or 124 (v5).
struct BmpSpec {
    uint32_t header;
    uint16_t bits;
    uint32_t compression = 0;  // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields
    bool top_down = false;
    // write_bmp reads the first three without a length check when bit fields follow a 40-byte
    // header, so such a variant must supply them. For the larger headers missing masks become 0.
    std::vector<uint32_t> masks = {};  // red, green, blue, alpha masks for bit fields and v4/v5
    const char* label = "";
};

// Run-length data: each row as two runs and an end of line, then the end of the picture.
std::vector<uint8_t> bmp_rle(uint16_t bits) {
    std::vector<uint8_t> d;
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        // The runs are 6 and 7 pixels long and fill the 13-pixel row exactly.
        const uint8_t first = static_cast<uint8_t>(WIDTH / 2);
        d.push_back(first);
        // A 4-bit run byte holds two palette indices that alternate along the run, so row 2 gives
        // 0x23 and 0x5A alternates 5 and 10. An 8-bit run byte is one index.
        d.push_back(static_cast<uint8_t>(bits == 8 ? y : (y << 4 | (y + 1)) & 0xFF));
        d.push_back(static_cast<uint8_t>(WIDTH - first));
        d.push_back(static_cast<uint8_t>(bits == 8 ? 200 - y : 0x5A));
        d.push_back(0);
        // A zero count introduces an escape: 0 0 ends the line and 0 1 ends the picture, which the
        // last row uses in place of an end of line.
        d.push_back(y + 1 == HEIGHT ? 1 : 0);
    }
    return d;
}

void write_bmp(const BmpSpec& s) {
    const bool core = s.header == 12;
    const uint32_t palette_entries = s.bits <= 8 ? 1u << s.bits : 0;
    // Core headers use three-byte palette entries; the later ones add a fourth, unused byte.
    const uint32_t entry_bytes = core ? 3 : 4;
    const bool masks_after = s.header == 40 && s.compression == 3;  // bit fields follow an info header
    std::vector<uint8_t> pixels;
    if (s.compression == 1 || s.compression == 2) {
        pixels = bmp_rle(s.bits);
    } else {
        // BMP rows are padded to 4 bytes: 13 pixels of 24 bits take 39 bytes and are stored in 40.
        const size_t row = (static_cast<size_t>(WIDTH) * s.bits + 31) / 32 * 4;
        pixels.resize(row * HEIGHT);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 29 + (i / row) * 3);
    }
    // The pixels start after the file header, info header, masks and palette. An 8-bit picture
    // with a 40-byte header gives 14 + 40 + 256 * 4 = 1078. What is pushed below must add up to
    // this.
    const uint32_t offset = 14 + s.header + (masks_after ? 12 : 0) + palette_entries * entry_bytes;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + static_cast<uint32_t>(pixels.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, s.header);
    if (core) {
        // The core header stores its sides in 16 bits, with no sign for row order and no
        // compression field.
        put16(b, WIDTH);
        put16(b, HEIGHT);
        put16(b, 1);
        put16(b, s.bits);
    } else {
        put32(b, WIDTH);
        // A negative height marks rows stored from the top down; -7 is written as 0xFFFFFFF9.
        put32(b, s.top_down ? static_cast<uint32_t>(-static_cast<int32_t>(HEIGHT)) : HEIGHT);
        put16(b, 1);
        put16(b, s.bits);
        put32(b, s.compression);
        put32(b, static_cast<uint32_t>(pixels.size()));
        put32(b, 2835);
        put32(b, 2835);
        put32(b, palette_entries);
        put32(b, 0);
        if (s.header >= 108) {
            // The 40 bytes so far plus 16 of masks, 4 of colour space and 48 of end points and
            // gamma make 108; the four values below bring it to 124.
            for (size_t i = 0; i < 4; ++i) put32(b, i < s.masks.size() ? s.masks[i] : 0);
            put32(b, 0x73524742);                      // sRGB
            for (int i = 0; i < 12; ++i) put32(b, 0);  // end points and gamma
            if (s.header == 124) {
                for (int i = 0; i < 4; ++i) put32(b, 0);  // intent, profile, reserved
            }
        }
        if (masks_after)
            for (size_t i = 0; i < 3; ++i) put32(b, s.masks[i]);
    }
    for (uint32_t i = 0; i < palette_entries; ++i) {
        // Entries are stored blue, green, red. Blue rises from 0 to 255 while red falls, and the
        // divisor is at least 1 because the smallest palette has two entries.
        b.push_back(static_cast<uint8_t>(i * 255 / (palette_entries - 1)));
        b.push_back(static_cast<uint8_t>(i * 97));
        b.push_back(static_cast<uint8_t>(255 - i * 255 / (palette_entries - 1)));
        if (!core) b.push_back(0);
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    char name[160];
    std::snprintf(name, sizeof name, "%s/bmp_h%u_b%u_c%u%s%s.bmp", out_dir.c_str(), s.header, s.bits,
                  s.compression, s.top_down ? "_td" : "", s.label);
    // A file that cannot be opened is skipped and not counted.
    if (std::FILE* f = std::fopen(name, "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        ++written;
    }
}

void write_bmps() {
    for (uint16_t bits : {1, 4, 8, 24}) write_bmp({12, bits});
    for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        write_bmp({40, bits});
        write_bmp({40, bits, 0, true});
    }
    // Each run-length coding is tied to its own depth, RLE8 to 8 bits and RLE4 to 4, and both are
    // stored bottom-up.
    write_bmp({40, 8, 1});
    write_bmp({40, 4, 2});
    write_bmp({40, 16, 3, false, {0xF800, 0x07E0, 0x001F}, "_565"});
    write_bmp({40, 32, 3, false, {0x00FF0000, 0x0000FF00, 0x000000FF}, "_888"});
    write_bmp({108, 32, 3, false, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, "_alpha"});
    // Red and blue swap places compared with the 108-byte variant, so a reader has to follow the
    // masks and not assume a fixed channel order.
    write_bmp({124, 32, 3, true, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, "_alpha"});
    write_bmp({124, 16, 3, false, {0x0F00, 0x00F0, 0x000F, 0xF000}, "_4444"});
}

// libtiff's warnings about unusual tag combinations are expected here.
void quiet(const char*, const char*, va_list) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    out_dir = argv[1];
    TIFFSetWarningHandler(quiet);
    // Errors are silenced too, since write_tiff already learns of a rejected variant from the
    // return values.
    TIFFSetErrorHandler(quiet);
    write_tiffs();
    write_bmps();
    std::printf("%d seed pictures in %s\n", written, out_dir.c_str());
    // Skipped variants do not count as failure; the status is 1 only when nothing at all was
    // written.
    return written > 0 ? 0 : 1;
}
