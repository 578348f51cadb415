// imgkernel.cpp: the stand-in host kernel: buffered files by handle, counted memory
// blocks, palette transfer into the bitmap's own palette, and the test hooks.
#include "filter/imgkernel.h"
#include "kernel/krn_testing.h"
#include "kernel/os_file.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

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

bool flushWrites(FileSlot &s) {
    if (s.writeLen == 0) return !s.failed;
    bool ok = osfile::writeAll(s.fd, s.buf, s.writeLen);
    s.writeLen = 0;
    if (!ok) s.failed = true;
    return !s.failed;
}

// Gives back read-ahead bytes to the file so that its position is the logical one.
bool dropReadAhead(FileSlot &s) {
    bool ok = true;
    if (s.readEnd > s.readPos) {
        auto back = static_cast<int64_t>(s.readEnd - s.readPos);
        ok = osfile::seek(s.fd, -back, 1) >= 0;
    }
    s.readPos = s.readEnd = 0;
    return ok;
}

int32_t refill(FileSlot &s) {
    int32_t r = osfile::readSome(s.fd, s.buf, kBufferSize);
    if (r <= 0) return r;
    s.readPos = 0;
    s.readEnd = static_cast<std::size_t>(r);
    return r;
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
    if (flags != KRN_OPEN_READ && flags != KRN_OPEN_CREATE_RW) return -1;

    int slotIndex = -1;
    for (int i = 0; i < kMaxHandles; ++i) {
        if (g_slots[i].fd < 0) {
            slotIndex = i;
            break;
        }
    }
    if (slotIndex < 0) return -1;

    int fd = osfile::openFile(name, flags == KRN_OPEN_CREATE_RW);
    if (fd < 0) return -1;
    auto *buf = static_cast<unsigned char *>(std::malloc(kBufferSize));
    if (buf == nullptr) {
        osfile::closeFile(fd);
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
    if (origin < 0 || origin > 2) return -1;
    if (!flushWrites(*s)) return -1;
    if (!dropReadAhead(*s)) return -1;
    int64_t pos = osfile::seek(s->fd, offset, origin);
    if (pos < 0 || pos > INT32_MAX) return -1;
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
        if (!osfile::writeAll(s->fd, in, n)) {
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
    if (!osfile::closeFile(s->fd)) ok = false;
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
