// os_file_win32.cpp: the stand-in kernel's file calls on Windows, through the C
// runtime's wide-character calls: _wsopen_s, _read, _write, _lseeki64 and _close.
#include "kernel/os_file.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace osfile {
namespace {

// A wide-character copy of a UTF-16 name (wchar_t is UTF-16 here); null for an empty
// name, an unpaired surrogate or a failed allocation. The caller frees it.
wchar_t *toWide(const flt_char16 *name) {
    if (name == nullptr || name[0] == 0) return nullptr;
    std::size_t n = 0;
    for (; name[n] != 0; ++n) {
        uint32_t c = name[n];
        if (c >= 0xD800 && c <= 0xDBFF) {
            uint32_t low = name[n + 1];
            if (low < 0xDC00 || low > 0xDFFF) return nullptr;
            ++n;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return nullptr;
        }
    }
    auto *wide = static_cast<wchar_t *>(std::malloc((n + 1) * sizeof(wchar_t)));
    if (wide == nullptr) return nullptr;
    for (std::size_t i = 0; i <= n; ++i) wide[i] = static_cast<wchar_t>(name[i]);
    return wide;
}

}  // namespace

int openFile(const flt_char16 *name, bool create, int64_t &regularSize) {
    wchar_t *wide = toWide(name);
    if (wide == nullptr) return -1;
    // Binary, so no byte is translated; not inherited; others may open the file too.
    int oflags = _O_BINARY | _O_NOINHERIT | (create ? _O_RDWR | _O_CREAT | _O_TRUNC : _O_RDONLY);
    int fd = -1;
    errno_t err = _wsopen_s(&fd, wide, oflags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    std::free(wide);
    if (err != 0 || fd < 0) return -1;
    struct _stati64 st;
    if (_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
        _close(fd);
        return -1;
    }
    regularSize = (st.st_mode & _S_IFMT) == _S_IFREG ? static_cast<int64_t>(st.st_size) : -1;
    return fd;
}

int32_t readSome(int fd, void *buffer, uint32_t count) {
    if (count > INT_MAX) count = INT_MAX;
    return _read(fd, buffer, count);
}

int32_t writeSome(int fd, const unsigned char *bytes, uint32_t count) {
    if (count > INT_MAX) count = INT_MAX;
    return _write(fd, bytes, count);
}

int64_t seek(int fd, int64_t offset, int origin) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) return -1;
    return _lseeki64(fd, offset, kWhence[origin]);
}

bool closeFile(int fd) { return _close(fd) == 0; }

}  // namespace osfile
