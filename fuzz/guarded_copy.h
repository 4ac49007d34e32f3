// A copy of the fuzz input that ends exactly at an inaccessible page, so that a library built
// without sanitizers (libtiff, the module mixer) faults on its first byte read past the end.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

struct GuardedCopy {
    uint8_t* mapping;  // start of the mapping: the data's pages, then one guard page
    size_t length;     // bytes mapped, guard page included
    uint8_t* data;     // first byte of the copy; the copy's last byte is the page's last
};

// Copies size bytes of data followed by padding zero bytes to the end of fresh pages.
inline GuardedCopy guarded_copy(const uint8_t* data, size_t size, size_t padding) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = size + padding;
    const size_t data_pages = (bytes + page - 1) / page;
    GuardedCopy copy;
    copy.length = (data_pages + 1) * page;
    void* mapping = mmap(nullptr, copy.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) std::abort();
    copy.mapping = static_cast<uint8_t*>(mapping);
    if (mprotect(copy.mapping + data_pages * page, page, PROT_NONE) != 0) std::abort();
    copy.data = copy.mapping + data_pages * page - bytes;
    if (size > 0) std::memcpy(copy.data, data, size);  // the padding is already zero
    return copy;
}

inline void guarded_release(GuardedCopy& copy) { munmap(copy.mapping, copy.length); }
