// Opens the encoding libraries by the names of the versions the recorder was built against, and
// looks their calls up in the process's global scope (so that a library preloaded in front of them
// still comes first, as it would for linked calls).
#include "recorder/av_calls.h"

#include <dlfcn.h>

#include <mutex>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
}

namespace {

AvCalls calls;
std::string open_error;  // why they could not be opened, "" when they were
const char* const LIBRARIES[] = {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                                 "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                                 "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};

void open_libraries() {
    for (const char* name : LIBRARIES) {
        if (!dlopen(name, RTLD_NOW | RTLD_GLOBAL)) {
            const char* why = dlerror();
            open_error = std::string("cannot open ") + name + ": " + (why ? why : "not found");
            return;
        }
    }
#define ZT_AV_LOOK_UP(name)                                                          \
    calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(RTLD_DEFAULT, #name)); \
    if (!calls.name) {                                                               \
        open_error = "the encoding libraries lack " #name;                           \
        return;                                                                      \
    }
    ZT_AV_CALLS(ZT_AV_LOOK_UP)
#undef ZT_AV_LOOK_UP
}

}  // namespace

const AvCalls* av_calls(std::string& error) {
    static std::once_flag once;
    std::call_once(once, open_libraries);
    if (open_error.empty()) return &calls;
    error = open_error;
    return nullptr;
}
