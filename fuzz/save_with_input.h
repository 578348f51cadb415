// save_with_input.h: how fuzz_save_with reads an image, a write-options record and its
// texts out of its input bytes, and how the seed generator writes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsavewith {

// The first kHeaderSize bytes; behind them the pool, which gives the texts (pieces
// between NUL bytes) and, cycled, the pixels.
inline constexpr size_t kHeaderSize = 12;
inline constexpr int32_t kDepths[4] = {8, 16, 24, 32};
inline constexpr uint32_t kMaxWidth = 80;
inline constexpr int32_t kMaxHeight = 40;
inline constexpr uint32_t kMaxEntries = 24;

// How a run's row callbacks fail, if at all.
enum Failure : uint8_t { kNoFailure, kBeginFails, kGetFails, kGetThrows, kFailureCount };

struct SaveWithInput {
    int32_t bitsPerPixel = 8;
    uint32_t width = 0;
    int32_t height = 0;
    uint32_t colors = 1;  // palette entries (8 bits) or distinct colors drawn (others)
    uint32_t colorSeed = 0;
    bool rowOrderTop = true;
    bool hotspot = false;
    bool none = false;      // some colors None
    bool rawTexts = false;  // texts are the pool's bytes, not words of the dictionary
    Failure failure = kNoFailure;
    uint32_t failPass = 0;  // the pass (0 or 1) that fails
    uint32_t failRow = 0;   // the row of a failing getRows
    uint32_t entries = 0;   // host color entries
    uint32_t extensions = 0;
    uint8_t parts = 0;  // bits: comments 0-2, array name 3, values out of range 4
    const uint8_t *pool = nullptr;
    size_t poolSize = 0;
};

inline SaveWithInput decode(const uint8_t *d, size_t n) {
    SaveWithInput in;
    uint8_t h[kHeaderSize] = {};
    for (size_t i = 0; i < kHeaderSize && i < n; ++i) h[i] = d[i];
    in.bitsPerPixel = kDepths[h[0] % 4];
    in.rawTexts = (h[0] & 0x80) != 0;
    in.width = h[1] % (kMaxWidth + 1);
    in.height = h[2] % (kMaxHeight + 1);
    in.colors = in.bitsPerPixel == 8 ? 1u + h[3] : 1u + h[3] * 4u;
    in.colorSeed = h[4];
    in.rowOrderTop = (h[5] & 1) == 0;
    in.hotspot = (h[5] & 2) != 0;
    in.none = (h[5] & 4) != 0;
    in.failure = static_cast<Failure>((h[5] >> 3) % kFailureCount);
    in.failPass = (h[5] >> 6) & 1;
    in.failRow = h[6];
    in.entries = h[7] % (kMaxEntries + 1);
    in.extensions = h[8] % 4;
    in.parts = h[9];
    size_t at = n < kHeaderSize ? n : kHeaderSize;
    in.pool = d + at;
    in.poolSize = n - at;
    return in;
}

// The inverse of decode for the seed generator.
inline std::string encode(int depthIndex, bool raw, uint32_t width, int32_t height, uint8_t colors, uint8_t flags,
                          uint8_t entries, uint8_t extensions, uint8_t parts, const std::string &pool) {
    std::string out(kHeaderSize, '\0');
    out[0] = static_cast<char>(depthIndex | (raw ? 0x80 : 0));
    out[1] = static_cast<char>(width);
    out[2] = static_cast<char>(height);
    out[3] = static_cast<char>(colors);
    out[4] = 0x5A;
    out[5] = static_cast<char>(flags);
    out[6] = 1;
    out[7] = static_cast<char>(entries);
    out[8] = static_cast<char>(extensions);
    out[9] = static_cast<char>(parts);
    return out + pool;
}

}  // namespace fuzzsavewith
