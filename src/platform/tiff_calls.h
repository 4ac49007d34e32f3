// The calls the picture decoder makes into libtiff, through a table: the intro opens the library
// when it is first needed (ZT_OPEN_LIBRARIES_LATE, library_calls.cpp); other builds link it.
#pragma once

#include <tiffio.h>

struct TiffCalls {
    decltype(&TIFFOpenOptionsAlloc) open_options_alloc;
    decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc) set_max_single_mem_alloc;
    decltype(&TIFFOpenOptionsSetErrorHandlerExtR) set_error_handler;
    decltype(&TIFFOpenOptionsSetWarningHandlerExtR) set_warning_handler;
    decltype(&TIFFOpenOptionsFree) open_options_free;
    decltype(&TIFFClientOpenExt) client_open;
    decltype(&TIFFGetField) get_field;
    decltype(&TIFFGetFieldDefaulted) get_field_defaulted;
    decltype(&TIFFReadRGBAImageOriented) read_rgba_image_oriented;
    decltype(&TIFFClose) close;
};

#ifdef ZT_OPEN_LIBRARIES_LATE
// libtiff's calls; null when the library cannot be opened (why is written on standard error, once).
const TiffCalls* tiff_calls();
#else
inline const TiffCalls* tiff_calls() {
    static const TiffCalls calls{TIFFOpenOptionsAlloc,
                                 TIFFOpenOptionsSetMaxSingleMemAlloc,
                                 TIFFOpenOptionsSetErrorHandlerExtR,
                                 TIFFOpenOptionsSetWarningHandlerExtR,
                                 TIFFOpenOptionsFree,
                                 TIFFClientOpenExt,
                                 TIFFGetField,
                                 TIFFGetFieldDefaulted,
                                 TIFFReadRGBAImageOriented,
                                 TIFFClose};
    return &calls;
}
#endif
