// Reading whole asset files: regular files only, within a size limit, never blocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum FileRead {
    FILE_READ_OK,
    FILE_READ_FAILED,     // missing, unreadable, not a regular file, or changed while read
    FILE_READ_TOO_LARGE,  // a regular file over the limit, refused before a byte is read
};

// Reads the whole file at path into out, followed by padding zero bytes; "\" and "/" both
// separate directories. Only a regular file is read: a FIFO, a device, a directory or a socket
// (also behind a symbolic link) is refused, and opening never waits for a writer. The size comes
// from the opened file itself, so out is never larger than limit + padding bytes. Anything but
// FILE_READ_OK leaves out empty.
FileRead read_whole_file(const char* path, size_t limit, size_t padding, std::vector<uint8_t>& out);
