// imgkernel.cpp: the stand-in host kernel: buffered files by handle, counted memory
// blocks, palette transfer into the bitmap's own palette, and the test hooks.
#include <xpmfilter/imgkernel.h>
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
// Writes up to this many bytes take the fast path (a pixel's text is at most 8). The
// buffer has that much room behind kBufferSize, so that the fast path only asks whether
// the held writes have reached kBufferSize; the slow path flushes them from there on.
constexpr int32_t kSmallWrite = 16;
constexpr std::size_t kBufferRoom = kBufferSize + kSmallWrite;

// A cache line each, the fields of the fast paths first: finding a slot is one shift.
struct alignas(64) FileSlot {
    unsigned char *readAt = nullptr;   // next byte of buf to deliver
    unsigned char *readEnd = nullptr;  // behind the read data in buf; null for none
    unsigned char *buf = nullptr;
    std::size_t writeLen = 0; // bytes of buf waiting to be written
    int fd = -1;
    bool failed = false;      // a buffered write could not be flushed
    bool atStart = true;      // the system's file position is still where open left it, 0
};

FileSlot g_slots[kMaxHandles];
int32_t g_openCount = 0;

int64_t g_calls[KRN_OP_COUNT] = {};
int64_t g_failAt[KRN_OP_COUNT] = {};  // the call number that fails, 0 for none
bool g_failOn[KRN_OP_COUNT] = {};      // every call from g_failAt on fails too
bool g_anyArmed = false;
// Handles that the fast paths of krnRead and krnWrite serve: every one, or none while a
// failure is armed, so that one comparison covers both.
uint32_t g_fastHandles = kMaxHandles;

int64_t g_liveBlocks = 0;
int64_t g_liveBytes = 0;
int64_t g_peakBytes = 0;
int64_t g_allocLimit = -1;  // the largest request krnAlloc grants; -1 for no limit

// Whether an armed failure hits call number n of the operation.
inline bool armedFailureHits(KrnOperation op, int64_t n) {
    return g_anyArmed && g_failAt[op] != 0 && (g_failAt[op] == n || (g_failOn[op] && n > g_failAt[op]));
}

// Counts the call and tells whether an armed failure hits it.
inline bool injectFailure(KrnOperation op) { return armedFailureHits(op, ++g_calls[op]); }

void armFailure(int32_t operation, int64_t n, bool sticky) {
    if (operation < 0 || operation >= KRN_OP_COUNT) return;
    g_failAt[operation] = n > 0 ? g_calls[operation] + n : 0;
    g_failOn[operation] = sticky;
    g_anyArmed = false;
    for (int i = 0; i < KRN_OP_COUNT; ++i) g_anyArmed = g_anyArmed || g_failAt[i] != 0;
    g_fastHandles = g_anyArmed ? 0 : kMaxHandles;
}

FileSlot *slotOf(int32_t handle) {
    if (handle < 1 || handle > kMaxHandles) return nullptr;
    FileSlot *slot = &g_slots[handle - 1];
    return slot->fd >= 0 ? slot : nullptr;
}

bool flushWrites(FileSlot &s) {
    if (s.writeLen == 0) return !s.failed;
    s.atStart = false;
    bool ok = osfile::writeAll(s.fd, s.buf, s.writeLen);
    s.writeLen = 0;
    if (!ok) s.failed = true;
    return !s.failed;
}

// Gives back read-ahead bytes to the file so that its position is the logical one.
bool dropReadAhead(FileSlot &s) {
    bool ok = true;
    if (s.readEnd > s.readAt) {
        auto back = static_cast<int64_t>(s.readEnd - s.readAt);
        ok = osfile::seek(s.fd, -back, 1) >= 0;
    }
    s.readAt = s.readEnd = nullptr;
    return ok;
}

int32_t refill(FileSlot &s) {
    s.atStart = false;
    int32_t r = osfile::readSome(s.fd, s.buf, kBufferSize);
    if (r <= 0) return r;
    s.readAt = s.buf;
    s.readEnd = s.buf + r;
    return r;
}

// Sized to the strictest fundamental alignment, so the block behind it is aligned as
// malloc's own blocks are, on 32-bit builds too.
struct alignas(std::max_align_t) BlockHeader {
    std::size_t size;
};

// Copies up to kSmallWrite bytes with a few fixed-size moves, no library call. One
// byte and two (a palette pixel's code) come first.
inline void copySmall(unsigned char *to, const unsigned char *from, std::size_t n) {
    if (n == 1) {
        to[0] = from[0];
    } else if (n == 2) {
        uint16_t pair;
        std::memcpy(&pair, from, 2);
        std::memcpy(to, &pair, 2);
    } else if (n == 0) {
        return;
    } else if (n < 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
    } else if (n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    }
}

// Everything but a one-byte read out of waiting bytes; the call is counted already.
[[gnu::noinline]] int32_t readSlow(int32_t handle, void *buffer, int32_t count) {
    if (armedFailureHits(KRN_OP_READ, g_calls[KRN_OP_READ])) return -1;
    FileSlot *s = slotOf(handle);
    if (s == nullptr || buffer == nullptr || count < 0) return -1;
    if (s->writeLen > 0 && !flushWrites(*s)) return -1;
    auto *out = static_cast<unsigned char *>(buffer);
    int32_t done = 0;
    while (done < count) {
        if (s->readAt == s->readEnd) {
            int32_t r = refill(*s);
            if (r < 0) return done > 0 ? done : -1;
            if (r == 0) break;
        }
        auto take = static_cast<std::size_t>(s->readEnd - s->readAt);
        if (take > static_cast<std::size_t>(count - done)) take = static_cast<std::size_t>(count - done);
        std::memcpy(out + done, s->readAt, take);
        s->readAt += take;
        done += static_cast<int32_t>(take);
    }
    return done;
}

// Everything but a small write into a buffer that already holds writes.
[[gnu::noinline]] int32_t writeSlow(int32_t handle, const void *bytes, int32_t count) {
    if (armedFailureHits(KRN_OP_WRITE, g_calls[KRN_OP_WRITE])) return -1;
    FileSlot *s = slotOf(handle);
    if (s == nullptr || count < 0 || (bytes == nullptr && count > 0)) return -1;
    if (s->failed) return -1;
    if (s->readEnd != nullptr && !dropReadAhead(*s)) return -1;
    auto n = static_cast<std::size_t>(count);
    const auto *in = static_cast<const unsigned char *>(bytes);
    // The fast path may have taken the held writes past kBufferSize.
    if (s->writeLen <= kBufferSize && n <= kBufferSize - s->writeLen) {
        std::memcpy(s->buf + s->writeLen, in, n);
        s->writeLen += n;
        return count;
    }
    if (!flushWrites(*s)) return -1;
    if (n >= kBufferSize) {
        s->atStart = false;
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
    auto *buf = static_cast<unsigned char *>(std::malloc(kBufferRoom));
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
    ++g_calls[KRN_OP_READ];
    // The hot path, one byte out of the buffer, with no system call, lock or prologue.
    // Bytes wait only in an open slot that holds no buffered writes (a write drops the
    // read-ahead first, a read flushes the writes first), so nothing else is checked.
    const uint32_t index = static_cast<uint32_t>(handle) - 1u;
    if (index >= g_fastHandles || count != 1 || buffer == nullptr) [[unlikely]]
        return readSlow(handle, buffer, count);
    FileSlot &s = g_slots[index];
    unsigned char *const at = s.readAt;
    if (at >= s.readEnd) [[unlikely]]  // also when both are null
        return readSlow(handle, buffer, count);
    *static_cast<unsigned char *>(buffer) = *at;
    s.readAt = at + 1;
    return 1;
}

int32_t FLT_CALL krnSeek(int32_t handle, int32_t offset, int32_t origin) {
    FileSlot *s = slotOf(handle);
    if (s == nullptr) return -1;
    if (origin < 0 || origin > 2) return -1;
    // To the start of a file that nothing has moved yet (a load's first call): no
    // system call.
    if (s->atStart && offset == 0 && origin == 0 && s->writeLen == 0 && s->readEnd == nullptr) return 0;
    if (!flushWrites(*s)) return -1;
    if (!dropReadAhead(*s)) return -1;
    int64_t pos = osfile::seek(s->fd, offset, origin);
    s->atStart = false;
    if (pos < 0 || pos > INT32_MAX) return -1;
    return static_cast<int32_t>(pos);
}

int32_t FLT_CALL krnWrite(int32_t handle, const void *bytes, int32_t count) {
    ++g_calls[KRN_OP_WRITE];
    // The hot path: a few bytes appended to a buffer that already holds writes. Such a
    // slot is open, has no read-ahead and has not failed (a failure empties the buffer
    // and refuses every later write), so only the room is checked. A negative count
    // reads as a huge one here.
    const uint32_t index = static_cast<uint32_t>(handle) - 1u;
    const auto n = static_cast<uint32_t>(count);
    if (index < g_fastHandles && n <= static_cast<uint32_t>(kSmallWrite) && bytes != nullptr) [[likely]] {
        FileSlot &s = g_slots[index];
        const std::size_t held = s.writeLen;
        // At least one byte held and fewer than kBufferSize, in one comparison: the
        // room behind kBufferSize takes the n bytes.
        if (held - 1 < kBufferSize - 1) [[likely]] {
            unsigned char *to = s.buf + held;
            s.writeLen = held + n;
            copySmall(to, static_cast<const unsigned char *>(bytes), n);
            return count;
        }
    }
    return writeSlow(handle, bytes, count);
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
    g_fastHandles = kMaxHandles;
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
