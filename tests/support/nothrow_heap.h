// nothrow_heap.h: replacements of the nothrow operator new and new[], from which the
// library takes its small blocks: they count those calls and can refuse the nth.
// Include this in exactly one source file of a test program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace nothrowheap {

inline int64_t calls = 0;   // nothrow allocations since the last reset
inline int64_t refuse = 0;  // the call that returns null; 0 for none

// Starts counting again; refuseNth (1 the very next call) will return null.
inline void reset(int64_t refuseNth = 0) {
    calls = 0;
    refuse = refuseNth;
}
inline bool refusesThisOne() { return ++calls == refuse; }

}  // namespace nothrowheap

// Both forward to the ordinary allocator, so every block is still released by the
// matching delete.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    if (nothrowheap::refusesThisOne()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    if (nothrowheap::refusesThisOne()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
