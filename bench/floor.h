// floor.h: the floors: the kernel calls alone that a probe and a load cannot do without,
// made from a shared library of their own, as the filter makes them.
#pragma once

#include <cstdint>
#include <string>

// The library's exports; everything else in it stays hidden, as in the filter.
#define BENCH_FLOOR_API __attribute__((visibility("default")))

namespace bench {

// The floor of a load: krnOpen, krnRead one byte at a time to the end of the file,
// krnClose, and nothing else; the bytes read.
BENCH_FLOOR_API uint64_t floorRead(const std::u16string &name);
// The floor of a host's probe, with the kernel calls that the contract's probe makes:
// krnOpen, a seek to the start, one one-byte krnRead for each of the first
// `commentBytes` bytes (the opening comment), a seek to the start again, one for each of
// the first `bytes` bytes (those up to the values string's end), krnClose; the bytes
// read the second time.
BENCH_FLOOR_API uint64_t floorProbe(const std::u16string &name, uint64_t commentBytes, uint64_t bytes);

}  // namespace bench
