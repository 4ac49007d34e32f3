// This process's resident memory and thread count, the figures every soak reports.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

// Resident set size of this process, KiB; -1 when it cannot be read.
inline long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// Threads of this process.
inline int thread_count() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}
