// A file read whole, for the soundtrack tools, which report a file they cannot open and end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// The bytes of path; on failure says so as "tool: cannot open path" and returns false.
inline bool read_whole_file(const char* tool, const char* path, std::vector<uint8_t>& file) {
    FILE* in = std::fopen(path, "rb");
    if (!in) {
        std::fprintf(stderr, "%s: cannot open %s\n", tool, path);
        return false;
    }
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        file.insert(file.end(), chunk, chunk + got);
    std::fclose(in);
    return true;
}
