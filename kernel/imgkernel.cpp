// imgkernel.cpp: the stand-in host kernel on POSIX: buffered files by handle, counted
// memory blocks, palette transfer into the bitmap's own palette, and the test hooks.
#include "filter/imgkernel.h"
#include "kernel/krn_testing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Handles are 1 + the slot index; 0 and -1 are never handles.
constexpr int kMaxHandles = 64;
// One buffer per handle keeps a one-byte krnRead or a small krnWrite free of system calls.
constexpr std::size_t kBufferSize = 64 * 1024;

struct FileSlot {
    int fd = -1;
    bool failed = false;      // a buffered write could not be flushed
    std::size_t readPos = 0;  // next byte of buf to deliver
    std::size_t readEnd = 0;  // bytes of buf that hold read data
    std::size_t writeLen = 0; // bytes of buf waiting to be written
    unsigned char *buf = nullptr;
};

FileSlot g_slots[kMaxHandles];
int32_t g_openCount = 0;

int64_t g_calls[KRN_OP_COUNT] = {};
int64_t g_failAt[KRN_OP_COUNT] = {};  // the call number that fails, 0 for none
bool g_failOn[KRN_OP_COUNT] = {};      // every call from g_failAt on fails too
bool g_anyArmed = false;

int64_t g_liveBlocks = 0;
int64_t g_liveBytes = 0;
int64_t g_peakBytes = 0;
int64_t g_allocLimit = -1;  // the largest request krnAlloc grants; -1 for no limit

// Counts the call and tells whether an armed failure hits it.
inline bool injectFailure(KrnOperation op) {
    int64_t n = ++g_calls[op];
    return g_anyArmed && g_failAt[op] != 0 && (g_failAt[op] == n || (g_failOn[op] && n > g_failAt[op]));
}

void armFailure(int32_t operation, int64_t n, bool sticky) {
    if (operation < 0 || operation >= KRN_OP_COUNT) return;
    g_failAt[operation] = n > 0 ? g_calls[operation] + n : 0;
    g_failOn[operation] = sticky;
    g_anyArmed = false;
    for (int i = 0; i < KRN_OP_COUNT; ++i) g_anyArmed = g_anyArmed || g_failAt[i] != 0;
}

FileSlot *slotOf(int32_t handle) {
    if (handle < 1 || handle > kMaxHandles) return nullptr;
    FileSlot *slot = &g_slots[handle - 1];
    return slot->fd >= 0 ? slot : nullptr;
}

// UTF-16 to UTF-8; false for an unpaired surrogate or an empty name.
bool toUtf8(const flt_char16 *name, std::string &out) {
    if (name == nullptr || name[0] == 0) return false;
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

bool writeAll(int fd, const unsigned char *p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool flushWrites(FileSlot &s) {
    if (s.writeLen == 0) return !s.failed;
    bool ok = writeAll(s.fd, s.buf, s.writeLen);
    s.writeLen = 0;
    if (!ok) s.failed = true;
    return !s.failed;
}

// Gives back read-ahead bytes to the file so that its position is the logical one.
bool dropReadAhead(FileSlot &s) {
    bool ok = true;
    if (s.readEnd > s.readPos) {
        off_t back = static_cast<off_t>(s.readEnd - s.readPos);
        ok = ::lseek(s.fd, -back, SEEK_CUR) != static_cast<off_t>(-1);
    }
    s.readPos = s.readEnd = 0;
    return ok;
}

int32_t refill(FileSlot &s) {
    for (;;) {
        ssize_t r = ::read(s.fd, s.buf, kBufferSize);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return static_cast<int32_t>(r);
        s.readPos = 0;
        s.readEnd = static_cast<std::size_t>(r);
        return static_cast<int32_t>(r);
    }
}

// Sized to the strictest fundamental alignment, so the block behind it is aligned as
// malloc's own blocks are, on 32-bit builds too.
struct alignas(std::max_align_t) BlockHeader {
    std::size_t size;
};

}  // namespace

extern "C" {

int32_t FLT_CALL krnOpen(const flt_char16 *name, int32_t flags, int32_t mode) {
    (void)mode;  // 0x100 and anything else: ordinary permissions, 0666 less the umask
    if (injectFailure(KRN_OP_OPEN)) return -1;
    int oflags;
    if (flags == KRN_OPEN_READ) {
        oflags = O_RDONLY;
    } else if (flags == KRN_OPEN_CREATE_RW) {
        oflags = O_RDWR | O_CREAT | O_TRUNC;
    } else {
        return -1;
    }
    std::string path;
    try {
        if (!toUtf8(name, path)) return -1;
    } catch (...) {  // no exception crosses the kernel's C interface
        return -1;
    }

    int slotIndex = -1;
    for (int i = 0; i < kMaxHandles; ++i) {
        if (g_slots[i].fd < 0) {
            slotIndex = i;
            break;
        }
    }
    if (slotIndex < 0) return -1;

    int fd;
    do {
        fd = ::open(path.c_str(), oflags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    auto *buf = static_cast<unsigned char *>(std::malloc(kBufferSize));
    if (buf == nullptr) {
        ::close(fd);
        return -1;
    }
    FileSlot &s = g_slots[slotIndex];
    s = FileSlot{};
    s.fd = fd;
    s.buf = buf;
    ++g_openCount;
    return slotIndex + 1;
}

int32_t FLT_CALL krnRead(int32_t handle, void *buffer, int32_t count) {
    if (injectFailure(KRN_OP_READ)) return -1;
    FileSlot *s = slotOf(handle);
    if (s == nullptr || buffer == nullptr || count < 0) return -1;
    if (s->writeLen > 0 && !flushWrites(*s)) return -1;
    auto *out = static_cast<unsigned char *>(buffer);
    // The hot path: one byte out of the buffer.
    if (count == 1 && s->readPos < s->readEnd) {
        *out = s->buf[s->readPos++];
        return 1;
    }
    int32_t done = 0;
    while (done < count) {
        if (s->readPos == s->readEnd) {
            int32_t r = refill(*s);
            if (r < 0) return done > 0 ? done : -1;
            if (r == 0) break;
        }
        std::size_t take = s->readEnd - s->readPos;
        if (take > static_cast<std::size_t>(count - done)) take = static_cast<std::size_t>(count - done);
        std::memcpy(out + done, s->buf + s->readPos, take);
        s->readPos += take;
        done += static_cast<int32_t>(take);
    }
    return done;
}

int32_t FLT_CALL krnSeek(int32_t handle, int32_t offset, int32_t origin) {
    FileSlot *s = slotOf(handle);
    if (s == nullptr) return -1;
    int whence;
    switch (origin) {
        case 0: whence = SEEK_SET; break;
        case 1: whence = SEEK_CUR; break;
        case 2: whence = SEEK_END; break;
        default: return -1;
    }
    if (!flushWrites(*s)) return -1;
    if (!dropReadAhead(*s)) return -1;
    off_t pos = ::lseek(s->fd, offset, whence);
    if (pos == static_cast<off_t>(-1) || pos > INT32_MAX) return -1;
    return static_cast<int32_t>(pos);
}

int32_t FLT_CALL krnWrite(int32_t handle, const void *bytes, int32_t count) {
    if (injectFailure(KRN_OP_WRITE)) return -1;
    FileSlot *s = slotOf(handle);
    if (s == nullptr || count < 0 || (bytes == nullptr && count > 0)) return -1;
    if (s->failed) return -1;
    if (s->readEnd > 0 && !dropReadAhead(*s)) return -1;
    auto n = static_cast<std::size_t>(count);
    const auto *in = static_cast<const unsigned char *>(bytes);
    if (n <= kBufferSize - s->writeLen) {
        std::memcpy(s->buf + s->writeLen, in, n);
        s->writeLen += n;
        return count;
    }
    if (!flushWrites(*s)) return -1;
    if (n >= kBufferSize) {
        if (!writeAll(s->fd, in, n)) {
            s->failed = true;
            return -1;
        }
        return count;
    }
    std::memcpy(s->buf, in, n);
    s->writeLen = n;
    return count;
}

int32_t FLT_CALL krnClose(int32_t handle) {
    FileSlot *s = slotOf(handle);
    if (s == nullptr) return -1;
    bool ok = flushWrites(*s);
    if (::close(s->fd) != 0 && errno != EINTR) ok = false;
    std::free(s->buf);
    *s = FileSlot{};
    --g_openCount;
    return ok ? 0 : -1;
}

void *FLT_CALL krnAlloc(size_t size) {
    if (injectFailure(KRN_OP_ALLOC)) return nullptr;
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    if (g_allocLimit >= 0 && static_cast<uint64_t>(size) > static_cast<uint64_t>(g_allocLimit)) return nullptr;
    auto *h = static_cast<BlockHeader *>(std::malloc(sizeof(BlockHeader) + size));
    if (h == nullptr) return nullptr;
    h->size = size;
    ++g_liveBlocks;
    g_liveBytes += static_cast<int64_t>(size);
    if (g_liveBytes > g_peakBytes) g_peakBytes = g_liveBytes;
    return h + 1;
}

void FLT_CALL krnFree(void *block) {
    if (block == nullptr) return;
    BlockHeader *h = static_cast<BlockHeader *>(block) - 1;
    --g_liveBlocks;
    g_liveBytes -= static_cast<int64_t>(h->size);
    std::free(h);
}

int32_t FLT_CALL krnPutPalette(BitmapDesc *bitmap, const PaletteEntry *entries, int32_t count) {
    if (bitmap == nullptr || entries == nullptr || count < 1 || count > 256) return -1;
    std::memcpy(bitmap->palette, entries, static_cast<std::size_t>(count) * sizeof(PaletteEntry));
    bitmap->colorCount = static_cast<uint32_t>(count);
    return count;
}

int32_t FLT_CALL krnGetPalette(BitmapDesc *bitmap, int32_t first, int32_t count, PaletteEntry *buffer) {
    if (bitmap == nullptr || buffer == nullptr || first < 0 || count < 0 || first > 256 ||
        count > 256 - first)
        return -1;
    std::memcpy(buffer, bitmap->palette + first, static_cast<std::size_t>(count) * sizeof(PaletteEntry));
    return count;
}

void krnTestReset(void) {
    for (int i = 0; i < KRN_OP_COUNT; ++i) {
        g_calls[i] = 0;
        g_failAt[i] = 0;
        g_failOn[i] = false;
    }
    g_anyArmed = false;
}

void krnTestFailNth(int32_t operation, int64_t n) { armFailure(operation, n, false); }
void krnTestFailFrom(int32_t operation, int64_t n) { armFailure(operation, n, true); }

void krnTestLimitAlloc(int64_t maxBytes) { g_allocLimit = maxBytes < 0 ? -1 : maxBytes; }

int64_t krnTestCallCount(int32_t operation) {
    if (operation < 0 || operation >= KRN_OP_COUNT) return 0;
    return g_calls[operation];
}

int32_t krnTestOpenHandles(void) { return g_openCount; }
int64_t krnTestLiveBlocks(void) { return g_liveBlocks; }
int64_t krnTestLiveBytes(void) { return g_liveBytes; }

int64_t krnTestTakePeakBytes(void) {
    int64_t peak = g_peakBytes;
    g_peakBytes = g_liveBytes;
    return peak;
}

}  // extern "C"
