// os_file.h: the operating system's file calls under the stand-in kernel: one form for
// POSIX (os_file_posix.cpp), one for Windows's C runtime (os_file_win32.cpp).
#pragma once

#include <xpmfilter/xpmfilter.h>

#include <cstddef>
#include <cstdint>

namespace osfile {

// Opens a file named in NUL-terminated UTF-16: for reading, or (create) for reading and
// writing, created when missing with ordinary permissions and emptied when present.
// The descriptor is not inherited by child processes. -1 for an empty name, an unpaired
// surrogate (on POSIX a lone U+DC80 to U+DCFF is no error: it is the byte 0x80 to 0xFF
// of a name that is not UTF-8), a directory, or any failure of the system. regularSize receives the size of
// a regular file, whose reads deliver less than asked only at its end, and -1 for
// anything else (a pipe or a device may deliver less now and more later).
int openFile(const flt_char16 *name, bool create, int64_t &regularSize);
// Reads up to count bytes: the number read, 0 at the end of the file, -1 on an error.
int32_t readSome(int fd, void *buffer, uint32_t count);
// Writes up to count bytes: the number written (above 0 unless count is 0), or -1.
int32_t writeSome(int fd, const unsigned char *bytes, uint32_t count);
// Moves the position (origin 0: start, 1: current, 2: end); the new position, or -1.
int64_t seek(int fd, int64_t offset, int origin);
// Closes the descriptor; false when the system reports an error.
bool closeFile(int fd);

// Writes all count bytes; false when the system refuses some of them.
inline bool writeAll(int fd, const unsigned char *bytes, std::size_t count) {
    while (count > 0) {
        uint32_t chunk = count > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(count);
        int32_t w = writeSome(fd, bytes, chunk);
        if (w <= 0) return false;
        bytes += w;
        count -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace osfile
