// libtiff, opened when first needed rather than linked. Linked, it and its eight dependencies
// would be loaded and bound before the program's first line, and would lengthen every symbol
// lookup the display driver's much larger libraries make as they load. enable_tiff_decoding
// starts a helper thread that opens it while start-up loads the module and opens the display.
#include <dlfcn.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/platform_internal.h"
#include "platform/tiff_calls.h"

namespace {

void* open_library(const char* file) { return dlopen(file, RTLD_LAZY | RTLD_LOCAL); }

// Finds the call in the library; the first name that cannot be found is kept in missing.
template <typename Call>
void find(void* library, const char* name, Call& call, const char*& missing) {
    call = library ? reinterpret_cast<Call>(dlsym(library, name)) : nullptr;
    if (!call && !missing) missing = name;
}

// True when the library opened with every call; otherwise says why.
bool opened(void* library, const char* missing, const char* what) {
    if (library && !missing) return true;
    std::fprintf(stderr, "Zorva Telik: %s: %s\n", what, library ? missing : dlerror());
    std::fflush(stderr);
    return false;
}

const TiffCalls* open_tiff() {
    static TiffCalls c;
    void* l = open_library(ZT_TIFF_LIBRARY);
    const char* m = nullptr;
    find(l, "TIFFOpenOptionsAlloc", c.open_options_alloc, m);
    find(l, "TIFFOpenOptionsSetMaxSingleMemAlloc", c.set_max_single_mem_alloc, m);
    find(l, "TIFFOpenOptionsSetErrorHandlerExtR", c.set_error_handler, m);
    find(l, "TIFFOpenOptionsSetWarningHandlerExtR", c.set_warning_handler, m);
    find(l, "TIFFOpenOptionsFree", c.open_options_free, m);
    find(l, "TIFFClientOpenExt", c.client_open, m);
    find(l, "TIFFGetField", c.get_field, m);
    find(l, "TIFFGetFieldDefaulted", c.get_field_defaulted, m);
    find(l, "TIFFReadRGBAImageOriented", c.read_rgba_image_oriented, m);
    find(l, "TIFFClose", c.close, m);
    return opened(l, m, "no picture decoding (" ZT_TIFF_LIBRARY ")") ? &c : nullptr;
}

}  // namespace

// Opened once, by whichever thread asks first; others wait for it.
const TiffCalls* tiff_calls() {
    static const TiffCalls* calls = open_tiff();
    return calls;
}

void open_tiff_ahead() {
    static bool started = false;
    if (started) return;
    started = true;
    try {
        // The thread touches nothing but the table, so it is left to end by itself.
        std::thread([] { tiff_calls(); }).detach();
    } catch (const std::system_error&) {
        // Then it is opened where it is first needed.
    }
}
