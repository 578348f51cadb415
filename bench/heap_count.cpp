// heap_count.cpp: counts malloc's blocks by standing in for malloc, calloc, realloc, free
// and the aligned forms, forwarding to the C library's own allocator underneath.
#include "bench/heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace {

// While counting is off, the allocator costs the programs under test nothing extra.
std::atomic<bool> counting{false};
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

inline void added(void *block) {
    if (block == nullptr || !counting.load(std::memory_order_relaxed)) return;
    int64_t size = static_cast<int64_t>(malloc_usable_size(block));
    int64_t now = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    int64_t peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

inline void removed(void *block) {
    if (block == nullptr || !counting.load(std::memory_order_relaxed)) return;
    liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}

}  // namespace

namespace heapcount {

void start() {
    liveBytes.store(0);
    peakBytes.store(0);
    counting.store(true);
}

int64_t stop() {
    counting.store(false);
    return peakBytes.load();
}

}  // namespace heapcount

extern "C" {

void *malloc(size_t size) {
    void *block = __libc_malloc(size);
    added(block);
    return block;
}

void *calloc(size_t count, size_t size) {
    void *block = __libc_calloc(count, size);
    added(block);
    return block;
}

void *realloc(void *block, size_t size) {
    removed(block);
    void *moved = __libc_realloc(block, size);
    // On failure the old block stays, so it is counted again; realloc(p, 0) frees p.
    added(moved == nullptr && size != 0 ? block : moved);
    return moved;
}

void free(void *block) {
    removed(block);
    __libc_free(block);
}

void *memalign(size_t alignment, size_t size) {
    void *block = __libc_memalign(alignment, size);
    added(block);
    return block;
}

void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void **out, size_t alignment, size_t size) {
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void *block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"
