// floor.cpp: the one-byte read floors of a load and a probe, built into a shared library
// compiled and linked as the filter's is, so that their kernel calls cost what its own do.
#include "bench/floor.h"

#include <xpmfilter/imgkernel.h>

namespace bench {
namespace {

// Each loop of one-byte reads lies in one cache line, where it runs fastest: placed where
// the compiler happens to place it, across the end of a line, the same loop runs some
// 12 % slower on the machine of the tables, and the floor would flatter the filter.
inline void startLine() { asm volatile(".p2align 6"); }

}  // namespace

uint64_t floorRead(const std::u16string &name) {
    int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (handle == -1) return 0;
    uint64_t count = 0;
    unsigned char byte;
    startLine();
    while (krnRead(handle, &byte, 1) == 1) ++count;
    krnClose(handle);
    return count;
}

uint64_t floorProbe(const std::u16string &name, uint64_t commentBytes, uint64_t bytes) {
    int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (handle == -1) return 0;
    unsigned char byte;
    krnSeek(handle, 0, KRN_SEEK_SET);
    startLine();
    for (uint64_t k = 0; k < commentBytes && krnRead(handle, &byte, 1) == 1; ++k) {
    }
    krnSeek(handle, 0, KRN_SEEK_SET);
    uint64_t count = 0;
    startLine();
    while (count < bytes && krnRead(handle, &byte, 1) == 1) ++count;
    krnClose(handle);
    return count;
}

}  // namespace bench
