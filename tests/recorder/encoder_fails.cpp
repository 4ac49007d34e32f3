// Preloaded into a recorder run: a machine without libavformat (ZT_ENCODER_FAILS=unopened),
// libavcodec as a build without libx264 would be (ZT_ENCODER_FAILS=missing), or with a libx264
// that will not start (ZT_ENCODER_FAILS=start).
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

bool failing(const char* how) {
    const char* chosen = std::getenv("ZT_ENCODER_FAILS");
    return chosen && std::strcmp(chosen, how) == 0;
}

}  // namespace

extern "C" void* dlopen(const char* name, int flags) {
    if (failing("unopened") && name && std::strncmp(name, "libavformat", 11) == 0) return nullptr;
    using Open = void* (*)(const char*, int);
    static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    return real(name, flags);
}

extern "C" const AVCodec* avcodec_find_encoder_by_name(const char* name) {
    if (failing("missing") && std::strcmp(name, "libx264") == 0) return nullptr;
    using Find = const AVCodec* (*)(const char*);
    static const auto real = reinterpret_cast<Find>(dlsym(RTLD_NEXT, "avcodec_find_encoder_by_name"));
    return real(name);
}

extern "C" int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) {
    if (failing("start") && codec && std::strcmp(codec->name, "libx264") == 0) return AVERROR(EINVAL);
    using Open = int (*)(AVCodecContext*, const AVCodec*, AVDictionary**);
    static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "avcodec_open2"));
    return real(context, codec, options);
}
