// imgkernel.cpp: the stand-in host kernel: buffered files by handle, memory blocks and
// palette transfer; built with IMGKERNEL_TESTING, also the test hooks of krn_testing.h.
#include <xpmfilter/imgkernel.h>
#include "kernel/krn_testing.h"
#include "kernel/os_file.h"
#include "kernel/os_mutex.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#ifdef IMGKERNEL_TESTING
#include <atomic>
#endif

namespace {

// Handles are 1 + the slot index; 0 and -1 are never handles. While kMaxHandles are
// open, krnOpen refuses (-1) until one is closed.
constexpr int kMaxHandles = 1024;
// One buffer per handle keeps a one-byte krnRead or a small krnWrite free of system calls.
// A regular file opened for reading gets one byte more than its size, up to this: an
// icon is taken, and its end seen, in one read, without a block sixteen times as large.
constexpr std::size_t kBufferSize = 64 * 1024;
// Writes up to this many bytes take the fast path (a pixel's text is at most 8). The
// buffer has that much room behind kBufferSize, so that the fast path only asks whether
// the held writes have reached kBufferSize; the slow path flushes them from there on.
constexpr int32_t kSmallWrite = 16;
constexpr std::size_t kBufferRoom = kBufferSize + kSmallWrite;

// A cache line each, the fields of the fast paths first: finding a slot is one shift.
// Between krnOpen and krnClose a slot belongs to the one thread that uses its handle,
// so its fields take no lock.
struct alignas(64) FileSlot {
    unsigned char *readAt = nullptr;   // next byte of buf to deliver
    unsigned char *readEnd = nullptr;  // behind the read data in buf; null for none
    unsigned char *buf = nullptr;
    std::size_t writeLen = 0;  // bytes of buf waiting to be written
    uint32_t readSize = 0;     // bytes one refill asks for; writes need kBufferRoom
    int fd = -1;
    bool failed = false;     // a buffered write could not be flushed
    bool atStart = true;     // the system's file position is still where open left it, 0
    bool regular = false;    // a regular file: a read that delivers less than asked ends it
    bool atEnd = false;      // such a read came: the position is at the end, nothing to refill
    bool fromStart = false;  // buf holds the file's first bytes, up to readEnd
#ifdef IMGKERNEL_TESTING
    // The fast paths' calls on this handle not yet in the totals, kept by the thread
    // that uses it. A one-byte read moves readAt by one byte and does nothing else, so
    // the reads since readAt last stood at countedTo are readAt - countedTo: the floor of
    // every load pays nothing for its count. Whatever else moves readAt first adds them
    // to the totals (a ReadTally). A fast write takes one plain add.
    unsigned char *countedTo = nullptr;
    int64_t fastWrites = 0;
#endif
};

static_assert(sizeof(FileSlot) == 64, "one cache line a slot");

FileSlot g_slots[kMaxHandles];

// The slots not in use: a stack of the closed ones, then every slot from g_neverOpened
// on. krnOpen takes a slot and krnClose gives it back under g_slotLock, which orders
// the last use of a slot by one thread before the first use by the next.
osfile::Mutex g_slotLock;
uint16_t g_freeSlots[kMaxHandles];
int g_freeCount = 0;
int g_neverOpened = 0;

// The fields of a closed slot; the testing counters are folded and cleared apart.
void clearSlot(FileSlot &s) {
    s.readAt = s.readEnd = s.buf = nullptr;
    s.writeLen = 0;
    s.readSize = 0;
    s.fd = -1;
    s.failed = false;
    s.atStart = true;
    s.regular = s.atEnd = s.fromStart = false;
#ifdef IMGKERNEL_TESTING
    s.countedTo = nullptr;
#endif
}

int takeSlot() {
    std::lock_guard<osfile::Mutex> hold(g_slotLock);
    if (g_freeCount > 0) return g_freeSlots[--g_freeCount];
    if (g_neverOpened < kMaxHandles) return g_neverOpened++;
    return -1;
}

void giveBackSlot(int index) {
    std::lock_guard<osfile::Mutex> hold(g_slotLock);
    g_freeSlots[g_freeCount++] = static_cast<uint16_t>(index);
}

#ifdef IMGKERNEL_TESTING
// The test hooks. The totals are relaxed atomics, so that calls from many threads never
// race and every call is counted; the hooks that read or clear the handles' own counts
// (krnTestReset, krnTestFailNth, krnTestFailFrom, krnTestCallCount) run while no other
// thread is using a handle, as the tests call them.
constexpr auto kRelaxed = std::memory_order_relaxed;

std::atomic<int64_t> g_calls[KRN_OP_COUNT] = {};   // calls outside the slots' counters
std::atomic<int64_t> g_failAt[KRN_OP_COUNT] = {};  // the call number that fails, 0 for none
std::atomic<bool> g_failOn[KRN_OP_COUNT] = {};     // every call from g_failAt on fails too
std::atomic<bool> g_anyArmed{false};
// Handles that the fast paths of krnRead and krnWrite serve: every one, or none while a
// failure is armed, so that one comparison covers both and every call of an armed
// operation is counted in g_calls.
std::atomic<uint32_t> g_fastHandles{kMaxHandles};
std::atomic<int32_t> g_openCount{0};

std::atomic<int64_t> g_liveBlocks{0};
std::atomic<int64_t> g_liveBytes{0};
std::atomic<int64_t> g_peakBytes{0};
std::atomic<int64_t> g_allocLimit{-1};  // the largest request krnAlloc grants; -1 for no limit

inline uint32_t fastHandles() { return g_fastHandles.load(kRelaxed); }

// Whether an armed failure hits call number n of the operation.
inline bool armedFailureHits(KrnOperation op, int64_t n) {
    if (!g_anyArmed.load(kRelaxed)) return false;
    const int64_t at = g_failAt[op].load(kRelaxed);
    return at != 0 && (at == n || (g_failOn[op].load(kRelaxed) && n > at));
}

// Counts a call outside the fast paths and tells whether an armed failure hits it.
inline bool countAndFail(KrnOperation op) { return armedFailureHits(op, g_calls[op].fetch_add(1, kRelaxed) + 1); }

// Adds the one-byte reads since the last settling to the totals.
inline void settleReads(FileSlot &s) {
    g_calls[KRN_OP_READ].fetch_add(s.readAt - s.countedTo, kRelaxed);
    s.countedTo = s.readAt;
}

// Around anything but the fast path that may move readAt: what it moves is no fast read.
class ReadTally {
public:
    explicit ReadTally(FileSlot &s) : s_(s) { settleReads(s_); }
    ReadTally(const ReadTally &) = delete;
    ReadTally &operator=(const ReadTally &) = delete;
    ~ReadTally() { s_.countedTo = s_.readAt; }

private:
    FileSlot &s_;
};

// Moves the fast paths' counts of a slot into the totals.
void foldSlotCounts(FileSlot &s) {
    settleReads(s);
    g_calls[KRN_OP_WRITE].fetch_add(s.fastWrites, kRelaxed);
    s.fastWrites = 0;
}

void armFailure(int32_t operation, int64_t n, bool sticky) {
    if (operation < 0 || operation >= KRN_OP_COUNT) return;
    // Call numbers count on in g_calls alone from here while anything is armed.
    for (FileSlot &s : g_slots) foldSlotCounts(s);
    g_failAt[operation].store(n > 0 ? g_calls[operation].load(kRelaxed) + n : 0, kRelaxed);
    g_failOn[operation].store(sticky, kRelaxed);
    bool any = false;
    for (int i = 0; i < KRN_OP_COUNT; ++i) any = any || g_failAt[i].load(kRelaxed) != 0;
    g_anyArmed.store(any, kRelaxed);
    g_fastHandles.store(any ? 0 : kMaxHandles, kRelaxed);
}
#else
// The shipped kernel counts nothing: every handle takes the fast paths.
constexpr uint32_t fastHandles() { return kMaxHandles; }
constexpr bool countAndFail(KrnOperation) { return false; }
struct ReadTally {
    explicit ReadTally(FileSlot &) {}
};
#endif

FileSlot *slotOf(int32_t handle) {
    if (handle < 1 || handle > kMaxHandles) return nullptr;
    FileSlot *slot = &g_slots[handle - 1];
    return slot->fd >= 0 ? slot : nullptr;
}

bool flushWrites(FileSlot &s) {
    if (s.writeLen == 0) return !s.failed;
    s.atStart = false;
    s.atEnd = false;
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
    s.atEnd = s.fromStart = false;
    return ok;
}

// The first read of a file asks for no more than this: enough for an icon whole, while
// a probe of a large file, which reads its first bytes twice, copies no more.
constexpr uint32_t kFirstRead = 4096;
inline uint32_t firstReadSize(const FileSlot &s) { return s.readSize < kFirstRead ? s.readSize : kFirstRead; }

// Reads the next bytes into buf: their number, 0 at the end, -1 on an error. At the end
// of a regular file, once seen, no system call is made until a seek or write moves on.
int32_t refill(FileSlot &s) {
    if (s.atEnd) return 0;
    const bool first = s.atStart;
    s.atStart = false;
    const uint32_t want = first ? firstReadSize(s) : s.readSize;
    int32_t r = osfile::readSome(s.fd, s.buf, want);
    if (r < 0) return r;
    s.atEnd = s.regular && static_cast<uint32_t>(r) < want;
    if (r == 0) return r;
    s.readAt = s.buf;
    s.readEnd = s.buf + r;
    s.fromStart = first;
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

// Everything but a one-byte read out of waiting bytes.
[[gnu::noinline]] int32_t readSlow(int32_t handle, void *buffer, int32_t count) {
    if (countAndFail(KRN_OP_READ)) return -1;
    FileSlot *s = slotOf(handle);
    if (s == nullptr || buffer == nullptr || count < 0) return -1;
    const ReadTally tally(*s);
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
    if (countAndFail(KRN_OP_WRITE)) return -1;
    FileSlot *s = slotOf(handle);
    if (s == nullptr || count < 0 || (bytes == nullptr && count > 0)) return -1;
    if (s->failed) return -1;
    const ReadTally tally(*s);
    if (s->readEnd != nullptr && !dropReadAhead(*s)) return -1;
    // A buffer sized for reading a small file grows to take writes.
    if (s->readSize < kBufferSize) {
        auto *grown = static_cast<unsigned char *>(std::malloc(kBufferRoom));
        if (grown == nullptr) return -1;
        std::free(s->buf);
        s->buf = grown;
        s->readSize = static_cast<uint32_t>(kBufferSize);
    }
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
    if (countAndFail(KRN_OP_OPEN)) return -1;
    if (flags != KRN_OPEN_READ && flags != KRN_OPEN_CREATE_RW) return -1;

    const int slotIndex = takeSlot();
    if (slotIndex < 0) return -1;

    const bool create = flags == KRN_OPEN_CREATE_RW;
    int64_t size = -1;
    int fd = osfile::openFile(name, create, size);
    const uint32_t readSize = !create && size >= 0 && static_cast<uint64_t>(size) < kBufferSize
                                  ? static_cast<uint32_t>(size) + 1
                                  : static_cast<uint32_t>(kBufferSize);
    const std::size_t bufBytes = readSize < kBufferSize ? readSize : kBufferRoom;
    auto *buf = fd < 0 ? nullptr : static_cast<unsigned char *>(std::malloc(bufBytes));
    if (buf == nullptr) {
        if (fd >= 0) osfile::closeFile(fd);
        giveBackSlot(slotIndex);
        return -1;
    }
    FileSlot &s = g_slots[slotIndex];
    s.fd = fd;
    s.buf = buf;
    s.readSize = readSize;
    s.regular = size >= 0;
#ifdef IMGKERNEL_TESTING
    g_openCount.fetch_add(1, kRelaxed);
#endif
    return slotIndex + 1;
}

int32_t FLT_CALL krnRead(int32_t handle, void *buffer, int32_t count) {
    // The hot path, one byte out of the buffer, with no system call, lock or prologue.
    // Bytes wait only in an open slot that holds no buffered writes (a write drops the
    // read-ahead first, a read flushes the writes first), so nothing else is checked.
    // Three branches of their own: folded into one, the compiler computes the three
    // conditions with flag moves, a few more instructions on the floor of every load.
    const uint32_t index = static_cast<uint32_t>(handle) - 1u;
    if (index >= fastHandles()) [[unlikely]]
        return readSlow(handle, buffer, count);
    if (count != 1) [[unlikely]]
        return readSlow(handle, buffer, count);
    if (buffer == nullptr) [[unlikely]]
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
    const ReadTally tally(*s);
    // To the start of a file that nothing has moved yet (a load's first call): no
    // system call.
    if (s->atStart && offset == 0 && origin == 0 && s->writeLen == 0 && s->readEnd == nullptr) return 0;
    // To the start while the buffer still holds the file's first bytes and nothing is
    // waiting to be written (a probe's second look): the read position moves back to
    // the buffer's start and the system's stays behind the buffered bytes, so no system
    // call is made, as buffered C streams do for a seek inside the buffer of a stream
    // they only read. Those bytes are delivered as they were read; whatever lies behind
    // them is read from the file as it is then, even where its end was seen before.
    if (offset == 0 && origin == 0 && s->fromStart && s->writeLen == 0) {
        s->readAt = s->buf;
        s->atEnd = false;
        return 0;
    }
    if (!flushWrites(*s)) return -1;
    // To another position from the start: the read-ahead is dropped without giving it
    // back first, one system call instead of two. Such a seek fails only where giving
    // it back would have failed as well.
    if (origin == 0 && offset >= 0) {
        s->readAt = s->readEnd = nullptr;
        s->atEnd = s->fromStart = false;
    } else if (!dropReadAhead(*s)) {
        return -1;
    }
    int64_t pos = osfile::seek(s->fd, offset, origin);
    s->atStart = false;
    if (pos < 0 || pos > INT32_MAX) return -1;
    return static_cast<int32_t>(pos);
}

int32_t FLT_CALL krnWrite(int32_t handle, const void *bytes, int32_t count) {
    // The hot path: a few bytes appended to a buffer that already holds writes. Such a
    // slot is open, has no read-ahead and has not failed (a failure empties the buffer
    // and refuses every later write), so only the room is checked. A negative count
    // reads as a huge one here.
    const uint32_t index = static_cast<uint32_t>(handle) - 1u;
    const auto n = static_cast<uint32_t>(count);
    if (index < fastHandles() && n <= static_cast<uint32_t>(kSmallWrite) && bytes != nullptr) [[likely]] {
        FileSlot &s = g_slots[index];
        const std::size_t held = s.writeLen;
        // At least one byte held and fewer than kBufferSize, in one comparison: the
        // room behind kBufferSize takes the n bytes.
        if (held - 1 < kBufferSize - 1) [[likely]] {
            unsigned char *to = s.buf + held;
            s.writeLen = held + n;
            copySmall(to, static_cast<const unsigned char *>(bytes), n);
#ifdef IMGKERNEL_TESTING
            ++s.fastWrites;
#endif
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
#ifdef IMGKERNEL_TESTING
    foldSlotCounts(*s);
    g_openCount.fetch_sub(1, kRelaxed);
#endif
    clearSlot(*s);
    giveBackSlot(handle - 1);
    return ok ? 0 : -1;
}

void *FLT_CALL krnAlloc(size_t size) {
    if (countAndFail(KRN_OP_ALLOC)) return nullptr;
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
#ifdef IMGKERNEL_TESTING
    const int64_t limit = g_allocLimit.load(kRelaxed);
    if (limit >= 0 && static_cast<uint64_t>(size) > static_cast<uint64_t>(limit)) return nullptr;
#endif
    auto *h = static_cast<BlockHeader *>(std::malloc(sizeof(BlockHeader) + size));
    if (h == nullptr) return nullptr;
    h->size = size;
#ifdef IMGKERNEL_TESTING
    g_liveBlocks.fetch_add(1, kRelaxed);
    const int64_t live = g_liveBytes.fetch_add(static_cast<int64_t>(size), kRelaxed) + static_cast<int64_t>(size);
    int64_t peak = g_peakBytes.load(kRelaxed);
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live, kRelaxed)) {
    }
#endif
    return h + 1;
}

void FLT_CALL krnFree(void *block) {
    if (block == nullptr) return;
    BlockHeader *h = static_cast<BlockHeader *>(block) - 1;
#ifdef IMGKERNEL_TESTING
    g_liveBlocks.fetch_sub(1, kRelaxed);
    g_liveBytes.fetch_sub(static_cast<int64_t>(h->size), kRelaxed);
#endif
    std::free(h);
}

int32_t FLT_CALL krnPutPalette(BitmapDesc *bitmap, const PaletteEntry *entries, int32_t count) {
    if (countAndFail(KRN_OP_PUT_PALETTE)) return -1;
    if (bitmap == nullptr || entries == nullptr || count < 1 || count > 256) return -1;
    std::memcpy(bitmap->palette, entries, static_cast<std::size_t>(count) * sizeof(PaletteEntry));
    bitmap->colorCount = static_cast<uint32_t>(count);
    return count;
}

int32_t FLT_CALL krnGetPalette(BitmapDesc *bitmap, int32_t first, int32_t count, PaletteEntry *buffer) {
    if (countAndFail(KRN_OP_GET_PALETTE)) return -1;
    if (bitmap == nullptr || buffer == nullptr || first < 0 || count < 0 || first > 256 || count > 256 - first)
        return -1;
    std::memcpy(buffer, bitmap->palette + first, static_cast<std::size_t>(count) * sizeof(PaletteEntry));
    return count;
}

#ifdef IMGKERNEL_TESTING
void krnTestReset(void) {
    for (FileSlot &s : g_slots) {
        s.countedTo = s.readAt;
        s.fastWrites = 0;
    }
    for (int i = 0; i < KRN_OP_COUNT; ++i) {
        g_calls[i].store(0, kRelaxed);
        g_failAt[i].store(0, kRelaxed);
        g_failOn[i].store(false, kRelaxed);
    }
    g_anyArmed.store(false, kRelaxed);
    g_fastHandles.store(kMaxHandles, kRelaxed);
}

void krnTestFailNth(int32_t operation, int64_t n) { armFailure(operation, n, false); }
void krnTestFailFrom(int32_t operation, int64_t n) { armFailure(operation, n, true); }

void krnTestLimitAlloc(int64_t maxBytes) { g_allocLimit.store(maxBytes < 0 ? -1 : maxBytes, kRelaxed); }

int64_t krnTestCallCount(int32_t operation) {
    if (operation < 0 || operation >= KRN_OP_COUNT) return 0;
    int64_t calls = g_calls[operation].load(kRelaxed);
    for (const FileSlot &s : g_slots) {
        if (operation == KRN_OP_READ) calls += s.readAt - s.countedTo;
        if (operation == KRN_OP_WRITE) calls += s.fastWrites;
    }
    return calls;
}

int32_t krnTestOpenHandles(void) { return g_openCount.load(kRelaxed); }
int64_t krnTestLiveBlocks(void) { return g_liveBlocks.load(kRelaxed); }
int64_t krnTestLiveBytes(void) { return g_liveBytes.load(kRelaxed); }

int64_t krnTestTakePeakBytes(void) { return g_peakBytes.exchange(g_liveBytes.load(kRelaxed), kRelaxed); }
#endif

}  // extern "C"
