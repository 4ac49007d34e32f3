// The recorder's trace: one JSON line per platform or music call made by the program's own code.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Where the trace goes and what the current call belongs to.
struct TraceState {
    FILE* out = nullptr;     // open trace file, or null when no trace is written
    const char* phase = "";  // "start", "loop" or "end"; empty outside those phases
    int turn = 0;            // 0 during start-up, k during the k-th turn, kept for shut-down
};

extern TraceState trace;

// The pictures and modules the program asked for that did not load, as it named them.
const std::vector<std::string>& trace_missing_files();
