// Where the intro's data files (fonts/...) are read from: the working directory first, then the
// executable's own folder and its parent (a build tree), then the installed data folder.
#pragma once

#include <string>
#include <vector>

// The folders a relative data path is looked up under, in order and without repeats: cwd, the
// folder of the executable at exe_path and that folder's parent (both skipped when exe_path is
// empty), then installed.
std::vector<std::string> data_roots(const std::string& cwd, const std::string& exe_path,
                                    const std::string& installed);

// The folders to look in, and the one that turned out to hold the data.
struct DataLookup {
    std::vector<std::string> roots;  // from data_roots
    int chosen = -1;                 // index of the root that serves every file, -1 until one is found
};

// The host path of a data path: "\" and "/" both become "/". Until a root is chosen, a relative
// path is looked for under each root in turn, and the first where the name exists (as anything:
// the reader judges it) becomes the chosen root; from then on every relative path goes under that root, so
// the files of one run all come from one folder. Absolute paths, and relative ones found under no root before
// any is chosen, stay as they are (relative to the working directory).
std::string data_lookup_path(DataLookup& lookup, const char* path);

// data_lookup_path with this process's roots: its working directory, its executable's folder and
// parent (read from /proc/self/exe) and the installed data folder. The roots are taken once.
std::string data_file_path(const char* path);
