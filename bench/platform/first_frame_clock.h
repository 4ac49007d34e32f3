// Reports the moment of the first shown frame on standard output, in CLOCK_MONOTONIC nanoseconds.
#pragma once

#include <cstdio>
#include <ctime>

inline void report_first_frame() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::printf("%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    std::fflush(stdout);
}
