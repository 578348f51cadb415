// os_file_posix.cpp: the stand-in kernel's file calls on POSIX: names back to the system's
// bytes, open, read, write, lseek and close, retried when a signal interrupts them.
#include "kernel/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace osfile {
namespace {

// UTF-16 to the system's bytes: UTF-8, and a lone U+DC80 to U+DCFF back into the byte
// 0x80 to 0xFF that a name not in UTF-8 held (the host escapes such bytes so). False for
// another unpaired surrogate or an empty name.
bool toUtf8(const flt_char16 *name, std::string &out) {
    if (name == nullptr || name[0] == 0) return false;
    for (std::size_t i = 0; name[i] != 0; ++i) {
        uint32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            uint32_t low = name[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out.push_back(static_cast<char>(c - 0xDC00));
            continue;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

}  // namespace

int openFile(const flt_char16 *name, bool create, int64_t &regularSize) {
    std::string path;
    try {
        if (!toUtf8(name, path)) return -1;
    } catch (...) {  // no exception crosses the kernel's C interface
        return -1;
    }
    int oflags = create ? O_RDWR | O_CREAT | O_TRUNC : O_RDONLY;
    int fd;
    do {
        fd = ::open(path.c_str(), oflags | O_CLOEXEC, 0666);  // 0666 less the umask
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
