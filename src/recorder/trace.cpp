// Trace interposition: the recorder links with --wrap for every traced operation, so calls from
// the driver, effects and soundtrack reach these wrappers, which log and forward them.
#include "recorder/trace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "platform/platform.h"
#include "recorder/traced_operations.h"

TraceState trace;

namespace {

bool tracing() { return trace.out != nullptr && trace.phase[0] != '\0'; }

bool first_arg = true;  // no comma before the next argument

void begin(const char* op) {
    std::fprintf(trace.out, "{\"phase\":\"%s\",\"turn\":%d,\"op\":\"%s\",\"args\":[", trace.phase, trace.turn,
                 op);
    first_arg = true;
}

void sep() {
    if (!first_arg) std::fputc(',', trace.out);
    first_arg = false;
}

void arg(long long v) {
    sep();
    std::fprintf(trace.out, "%lld", v);
}

void arg(int v) { arg(static_cast<long long>(v)); }

void arg(float v) {
    sep();
    std::fprintf(trace.out, "%.9g", static_cast<double>(v));
}

// A JSON string of the program's bytes: quotes, backslashes and control bytes escaped, the rest
// (UTF-8 included) as it stands.
void arg(const char* s) {
    sep();
    std::fputc('"', trace.out);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            std::fputc('\\', trace.out);
            std::fputc(*p, trace.out);
        } else if (*p < 0x20) {
            std::fprintf(trace.out, "\\u%04x", *p);
        } else {
            std::fputc(*p, trace.out);
        }
    }
    std::fputc('"', trace.out);
}

void end() { std::fputs("]}\n", trace.out); }

void end(long long ret) { std::fprintf(trace.out, "],\"ret\":%lld}\n", ret); }

void arg(uint32_t v) { arg(static_cast<long long>(v)); }

void args() {}
template <typename First, typename... Rest>
void args(First first, Rest... rest) {
    arg(first);
    args(rest...);
}

// Logs the operation with its arguments, forwards it and logs its result. An operation without
// a result is logged before it runs.
template <typename R, typename Forward, typename Log>
R traced(const char* op, Forward forward, Log log) {
    if (!tracing()) return forward();
    begin(op);
    log();
    if constexpr (std::is_void_v<R>) {
        end();
        forward();
    } else {
        const R ret = forward();
        end(static_cast<long long>(ret));
        return ret;
    }
}

std::vector<std::string> missing_files;  // what the load operations could not load, once each

void note_missing(const char* path) {
    const std::string name = path ? path : "";
    if (std::find(missing_files.begin(), missing_files.end(), name) == missing_files.end())
        missing_files.push_back(name);
}
template <typename T>
void note_missing(T) {}

// Forwards the call; a load_ operation that fails has its file name noted.
template <typename R, typename Call, typename Args>
R forward(const char* op, Call call, Args passed) {
    if constexpr (std::is_void_v<R>) {
        call();
    } else {
        const R ret = call();
        if (!ret && std::strncmp(op, "load_", 5) == 0)
            std::apply([](auto... a) { (note_missing(a), ...); }, passed);
        return ret;
    }
}

}  // namespace

const std::vector<std::string>& trace_missing_files() { return missing_files; }

// One wrapper for every traced operation, checked against the operation's own declaration.
#define ZT_WRAP(name, ret, params, pass, shown)                                                        \
    static_assert(std::is_same_v<decltype(&::name), ret(*) params>, #name " differs from platform.h"); \
    extern "C" ret __real_##name params;                                                               \
    extern "C" ret __wrap_##name params {                                                              \
        return traced<ret>(                                                                            \
            #name,                                                                                     \
            [&] {                                                                                      \
                return forward<ret>(                                                                   \
                    #name, [&] { return __real_##name pass; }, std::tuple pass);                       \
            },                                                                                         \
            [&] { args shown; });                                                                      \
    }
ZT_TRACED_OPERATIONS(ZT_WRAP)
