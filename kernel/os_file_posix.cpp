// os_file_posix.cpp: the stand-in kernel's file calls on POSIX: UTF-8 names, open,
// read, write, lseek and close, retried when a signal interrupts them.
#include "kernel/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>

namespace osfile {
namespace {

// The system refuses a name of PATH_MAX bytes or more with its NUL, so a name converts
// into a buffer of that size on the stack, with no heap block for any open.
using PathBuffer = char[PATH_MAX];

// UTF-16 to UTF-8, NUL-terminated; false for an unpaired surrogate, an empty name, or one
// whose UTF-8 form the system would refuse as too long.
bool toUtf8(const flt_char16 *name, PathBuffer &out) {
    if (name == nullptr || name[0] == 0) return false;
    char *to = out;
    const char *const end = out + sizeof out;
    for (std::size_t i = 0; name[i] != 0; ++i) {
        uint32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            uint32_t low = name[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        const std::ptrdiff_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (end - to <= bytes) return false;  // no room left for the NUL behind them
        if (bytes == 1) {
            *to++ = static_cast<char>(c);
        } else if (bytes == 2) {
            *to++ = static_cast<char>(0xC0 | (c >> 6));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (bytes == 3) {
            *to++ = static_cast<char>(0xE0 | (c >> 12));
            *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *to++ = static_cast<char>(0xF0 | (c >> 18));
            *to++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *to = 0;
    return true;
}

}  // namespace

int openFile(const flt_char16 *name, bool create, int64_t &regularSize) {
    PathBuffer path;
    if (!toUtf8(name, path)) return -1;
    int oflags = create ? O_RDWR | O_CREAT | O_TRUNC : O_RDONLY;
    int fd;
    do {
        fd = ::open(path, oflags | O_CLOEXEC, 0666);  // 0666 less the umask
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    regularSize = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
    return fd;
}

int32_t readSome(int fd, void *buffer, uint32_t count) {
    for (;;) {
        ssize_t r = ::read(fd, buffer, count);
        if (r < 0 && errno == EINTR) continue;
        return static_cast<int32_t>(r);
    }
}

int32_t writeSome(int fd, const unsigned char *bytes, uint32_t count) {
    for (;;) {
        ssize_t w = ::write(fd, bytes, count);
        if (w < 0 && errno == EINTR) continue;
        return static_cast<int32_t>(w);
    }
}

int64_t seek(int fd, int64_t offset, int origin) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) return -1;
    off_t pos = ::lseek(fd, static_cast<off_t>(offset), kWhence[origin]);
    return pos == static_cast<off_t>(-1) ? -1 : static_cast<int64_t>(pos);
}

bool closeFile(int fd) { return ::close(fd) == 0 || errno == EINTR; }

}  // namespace osfile
