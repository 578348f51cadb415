// pixels.cpp: the pixel section: reads the rows in file order, looks every pixel code
// up, fills the one row buffer and delivers each row; nothing is allocated per row.
#include "reader/pixels.h"

#include "reader/char_reader.h"
#include "reader/symbol_table.h"

#include <cstddef>

namespace {

constexpr int32_t kComma = 0x2C;
constexpr int kMaxBytesPerPixel = 4;

constexpr uint32_t kRowFlagsEvery = 3;
constexpr uint32_t kRowFlagsFirst = 4;
constexpr uint32_t kRowFlagsLast = 8;

// Reads count characters into code; false when the file ends first.
bool readCode(int32_t handle, char *code, int32_t count) noexcept {
    for (int32_t k = 0; k < count; ++k) {
        int32_t c = rdGetChar(handle);
        if (c == kEndOfFile) return false;
        code[k] = static_cast<char>(c);
    }
    return true;
}

// One row into rowBuf; -7 when the file ends inside it or a code is undefined. The
// characters are taken as they come, without looking for the closing quote mark.
StatusCode decodeRow(const LoadState &state) noexcept {
    const int32_t handle = state.handle;
    const int32_t width = state.values.width;
    uint8_t *out = state.rowBuf;
    // Codes stay NUL padded to their 8 bytes: only the first characters are rewritten.
    char code[kMaxCodeLength + 1] = {};
    char groups[kMaxBytesPerPixel][kMaxCodeLength + 1] = {};

    if (!state.directColor) {
        const int32_t chars = state.values.charsPerPixel;
        for (int32_t x = 0; x < width; ++x) {
            if (!readCode(handle, code, chars)) return FLT_CORRUPT_DATA;
            const ColorEntry *entry = symLookup(code);
            if (entry == nullptr) return FLT_CORRUPT_DATA;
            *out++ = entry->index;
        }
        return FLT_SUCCESS;
    }
    // Direct color: one two-character code per byte of the pixel, first byte first.
    const int32_t bytes = state.bytesPerPixel;
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t g = 0; g < bytes; ++g)
            if (!readCode(handle, groups[g], 2)) return FLT_CORRUPT_DATA;
        for (int32_t g = 0; g < bytes; ++g) {
            const ColorEntry *entry = symLookup(groups[g]);
            if (entry == nullptr) return FLT_CORRUPT_DATA;
            *out++ = entry->index;
        }
    }
    return FLT_SUCCESS;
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
