// Whole-file reads for pictures and modules.
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/data_files.h"

FileRead read_whole_file(const char* path, size_t limit, size_t padding, std::vector<uint8_t>& out) {
    out.clear();
    if (path == nullptr) return FILE_READ_FAILED;
    const std::string host_path = data_file_path(path);
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer. The type and
    // size are taken from the opened descriptor, so the file checked is the file read.
    const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return FILE_READ_FAILED;
    struct stat st;
    FileRead result = FILE_READ_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
        if (static_cast<uint64_t>(st.st_size) > limit) {
            result = FILE_READ_TOO_LARGE;
        } else {
            const size_t bytes = static_cast<size_t>(st.st_size);
            try {
                out.assign(bytes + padding, 0);
                size_t done = 0;
                while (done < bytes) {
                    const ssize_t got = read(fd, out.data() + done, bytes - done);
                    if (got < 0 && errno == EINTR) continue;
                    if (got <= 0) break;
                    done += static_cast<size_t>(got);
                }
                // A file cut short while read is refused rather than taken with a zero tail.
                if (done == bytes) result = FILE_READ_OK;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    close(fd);
    if (result != FILE_READ_OK) std::vector<uint8_t>().swap(out);
    return result;
}
