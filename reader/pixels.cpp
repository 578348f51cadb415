// pixels.cpp: the pixel section: reads the rows in file order, looks every pixel code
// up, fills the one row buffer and delivers each row; nothing is allocated per row.
#include "reader/pixels.h"

#include "reader/char_reader.h"
#include "reader/symbol_table.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr int32_t kComma = 0x2C;
constexpr int kMaxBytesPerPixel = 4;

constexpr uint32_t kRowFlagsEvery = 3;
constexpr uint32_t kRowFlagsFirst = 4;
constexpr uint32_t kRowFlagsLast = 8;

// A pixel code as the word its code field would hold (its characters, NUL padded), the
// sum of its bytes, and whether a NUL stands among its characters.
struct Code {
    uint64_t word = 0;
    uint32_t sum = 0;
    bool hasNul = false;
};

// Reads a code of Chars characters (of count when Chars is 0); false when the file ends
// first. The word and the sum are built as the characters arrive.
template <int Chars>
inline bool readCode(int32_t handle, int32_t count, Code &code) noexcept {
    const int32_t n = Chars > 0 ? Chars : count;
    uint64_t word = 0;
    uint32_t sum = 0;
    bool hasNul = false;
    // Unrolled, so that for the usual one or two characters every shift is a constant.
#pragma GCC unroll 7
    for (int32_t k = 0; k < n; ++k) {
        const int32_t c = rdGetChar(handle);
        if (c == kEndOfFile) return false;
        word |= sym::codeByte(static_cast<uint8_t>(c), k);
        sum += static_cast<uint32_t>(c);
        // A NUL as the last character leaves the word as the key's code field.
        if (k + 1 < n) hasNul |= c == 0;
    }
    code = Code{word, sum, hasNul};
    return true;
}

// The node of a code. A NUL among its characters ends the key there, so such a code is
// looked up as the NUL-terminated key it spells.
inline const ColorEntry *lookup(const SymbolView &table, const Code &code) noexcept {
    if (code.hasNul) [[unlikely]] {
        char key[kMaxCodeLength + 1];
        std::memcpy(key, &code.word, sizeof key);  // the last byte is always NUL
        return symLookup(key);
    }
    return table.lookup(code.word, code.sum);
}

// One palette row: a code of charsPerPixel characters per pixel, its entry's index
// written as the pixel's byte.
template <int Chars>
StatusCode decodePaletteRow(int32_t handle, int32_t width, int32_t chars, uint8_t *out) noexcept {
    const SymbolView table = symView();
    for (int32_t x = 0; x < width; ++x) {
        Code code;
        if (!readCode<Chars>(handle, chars, code)) return FLT_CORRUPT_DATA;
        const ColorEntry *entry = lookup(table, code);
        if (entry == nullptr) return FLT_CORRUPT_DATA;
        out[x] = entry->index;
    }
    return FLT_SUCCESS;
}

// One direct-color row: per pixel, one two-character code per byte, first byte first;
// all of a pixel's groups are read before any is looked up.
StatusCode decodeDirectRow(int32_t handle, int32_t width, int32_t bytes, uint8_t *out) noexcept {
    const SymbolView table = symView();
    for (int32_t x = 0; x < width; ++x) {
        Code groups[kMaxBytesPerPixel];
        for (int32_t g = 0; g < bytes; ++g)
            if (!readCode<2>(handle, 2, groups[g])) return FLT_CORRUPT_DATA;
        for (int32_t g = 0; g < bytes; ++g) {
            const ColorEntry *entry = lookup(table, groups[g]);
            if (entry == nullptr) return FLT_CORRUPT_DATA;
            *out++ = entry->index;
        }
    }
    return FLT_SUCCESS;
}

// One row into rowBuf; -7 when the file ends inside it or a code is undefined. The
// characters are taken as they come, without looking for the closing quote mark.
StatusCode decodeRow(const LoadState &state) noexcept {
    const int32_t handle = state.handle;
    const int32_t width = state.values.width;
    if (state.directColor) return decodeDirectRow(handle, width, state.bytesPerPixel, state.rowBuf);
    switch (const int32_t chars = state.values.charsPerPixel) {
        case 1: return decodePaletteRow<1>(handle, width, chars, state.rowBuf);
        case 2: return decodePaletteRow<2>(handle, width, chars, state.rowBuf);
        default: return decodePaletteRow<0>(handle, width, chars, state.rowBuf);
    }
}

}  // namespace

StatusCode xpmReadPixels(const LoadState &state, const LoadRequest *request) {
    const int32_t handle = state.handle;
    const int32_t height = state.values.height;
    for (int32_t y = 0; y < height; ++y) {
        if (!xpmSkipToQuote(handle)) return FLT_CORRUPT_DATA;

        StatusCode status = decodeRow(state);
        if (status != FLT_SUCCESS) return status;

        // Past the closing quote mark, anything behind the last pixel and the comma;
        // behind the last row the file may simply end.
        int32_t c;
        do {
            c = rdGetChar(handle);
        } while (c != kComma && c != kEndOfFile);

        uint32_t flags = kRowFlagsEvery | (y == 0 ? kRowFlagsFirst : 0) |
                         (y == height - 1 ? kRowFlagsLast : 0);
        status = request->rowCallback(request->hostContext, request->bitmap, state.rowBuf,
                                      flags, y, 1, request->userData);
        if (status != FLT_SUCCESS) return status;
    }
    return FLT_SUCCESS;
}
