// file_source.h: an input as its codec reads it: the descriptor that was opened to sniff
// it, the bytes the sniff already took from it, and the name its messages give it.
#pragma once

#include "host/fd_io.h"

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>

namespace xpmtool {

struct FileSource {
    const std::string &name;
    int fd;
    std::span<const unsigned char> head;  // served before the descriptor's bytes
    std::size_t headUsed = 0;

    // Up to size bytes, fewer only at the end of the file: the count, or -1 with errno
    // set on an error.
    ssize_t read(void *buffer, std::size_t size) {
        const std::size_t fromHead = std::min(size, head.size() - headUsed);
        if (fromHead > 0) std::memcpy(buffer, head.data() + headUsed, fromHead);
        headUsed += fromHead;
        if (fromHead == size) return static_cast<ssize_t>(size);
        const ssize_t got = readUpTo(fd, static_cast<unsigned char *>(buffer) + fromHead, size - fromHead);
        return got < 0 ? -1 : static_cast<ssize_t>(fromHead) + got;
    }
};

}  // namespace xpmtool
