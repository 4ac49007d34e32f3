// The data folder lookup shared by every file reader of the platform.
#include "platform/data_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "platform/platform.h"

#ifndef ZT_DATA_DIR
#define ZT_DATA_DIR "/usr/local/share/zorva-telik"
#endif

namespace {

// Whether the name exists at all. What it names is for the reader to judge, so a FIFO or a
// folder in the working directory's fonts/ is refused there rather than passed over.
bool name_exists(const std::string& path) {
    struct stat st;
    // lstat does not follow a symbolic link, so even a dangling one counts as existing and settles
    // the root.
    return lstat(path.c_str(), &st) == 0;
}

std::string working_directory() {
    char buffer[PATH_MAX];
    // If getcwd fails, "." still gives the lookup a first root, relative to the working directory.
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

std::string executable_path() {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length; a
    // failure yields an empty path, which data_roots skips.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

DataLookup& process_lookup() {
    // Built on first use and kept for the whole process, so a later change of working directory
    // does not alter the roots, and the chosen one persists between calls.
    static DataLookup lookup{data_roots(working_directory(), executable_path(), ZT_DATA_DIR)};
    return lookup;
}

std::string under(const std::string& root, const std::string& path) {
    return root == "/" ? "/" + path : root + "/" + path;
}

}  // namespace

std::vector<std::string> data_roots(const std::string& cwd, const std::string& exe_path,
                                    const std::string& installed) {
    std::vector<std::string> roots;
    auto add = [&](const std::string& folder) {
        // Repeats are found by exact text, and the earliest position wins.
        if (!folder.empty() && std::find(roots.begin(), roots.end(), folder) == roots.end())
            roots.push_back(folder);
    };
    add(cwd);
    if (!exe_path.empty()) {
        // For /opt/zt/build/intro this adds /opt/zt/build, then /opt/zt.
        const std::filesystem::path folder = std::filesystem::path(exe_path).parent_path();
        add(folder.string());
        add(folder.parent_path().string());
    }
    add(installed);
    return roots;
}

std::string data_lookup_path(DataLookup& lookup, const char* path) {
    std::string host(path != nullptr ? path : "");
    std::replace(host.begin(), host.end(), '\\', '/');
    if (host.empty() || host[0] == '/') return host;
    // No existence check here: with root 1 chosen, a file present only under root 0 is not found.
    if (lookup.chosen >= 0) return under(lookup.roots[static_cast<size_t>(lookup.chosen)], host);
    for (size_t i = 0; i < lookup.roots.size(); ++i) {
        std::string candidate = under(lookup.roots[i], host);
        if (!name_exists(candidate)) continue;
        lookup.chosen = static_cast<int>(i);
        return candidate;
    }
    // The choice stays open, so the next relative path searches every root again.
    return host;
}

std::string data_file_path(const char* path) { return data_lookup_path(process_lookup(), path); }

const char* data_folders() {
    // Static, so the returned pointer stays valid after the call.
    static const std::string text = [] {
        std::string lines;
        for (const std::string& root : process_lookup().roots) lines += (lines.empty() ? "" : "\n") + root;
        return lines;
    }();
    return text.c_str();
}
