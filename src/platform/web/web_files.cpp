// Where the data files are read from in the browser: the page fetches the site's fonts/ into the
// root folder of the program's file system before start-up, so a data path names a file there.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>

#include "platform/data_files.h"
#include "platform/platform.h"

namespace {

// The address of the folder the page came from, which is where the files were fetched from.
EM_JS(char*, page_folder, (), {
    const folder = new URL('.', location.href).href;
    const bytes = lengthBytesUTF8(folder) + 1;
    const text = _malloc(bytes);
    stringToUTF8(folder, text, bytes);
    return text;
});

}  // namespace

std::string data_file_path(const char* path) {
    std::string host(path != nullptr ? path : "");
    std::replace(host.begin(), host.end(), '\\', '/');
    return host;
}

const char* data_folders() {
    static const char* folder = page_folder();  // kept for the whole run
    return folder;
}
