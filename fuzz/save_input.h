// save_input.h: how fuzz_save reads a save request out of its input bytes and how the seed
// generator writes one; the bitmap and request records both save targets start from.
#pragma once

#include <xpmfilter/xpmfilter.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fuzzsave {

// The first bytes of an input; everything behind them is the name, then the bytes the
// palette and the pixels are drawn from (cycled).
struct SaveInput {
    int32_t bitsPerPixel = 8;
    uint32_t width = 0;  // at most kMaxWidth
    int32_t height = 0;  // kMinHeight to kMaxHeight
    uint32_t colorCount = 0;
    uint32_t rowOrder = 1;
    int32_t beginResult = 1;        // kBeginThrows: beginGetRows throws
    int32_t failRow = -1;           // the getRows call (0 the first) that fails; -1 for none
    uint32_t rowParamA = 0;         // what beginGetRows leaves in the copy
    std::string name;               // the file name inside the scratch directory, as bytes
    const uint8_t *pool = nullptr;  // palette and pixel bytes, cycled
    size_t poolSize = 0;
};

inline constexpr uint32_t kMaxWidth = 200;
inline constexpr int32_t kMinHeight = -3;
inline constexpr int32_t kMaxHeight = 60;
inline constexpr size_t kHeaderSize = 12;
inline constexpr int32_t kBeginThrows = 9;

// Depths: mostly the four the saver writes, sometimes a refused one or any value.
inline constexpr int32_t kDepths[8] = {8, 8, 16, 24, 32, 8, 4, 15};

inline SaveInput decode(const uint8_t *d, size_t n) {
    SaveInput in;
    uint8_t h[kHeaderSize] = {};
    for (size_t i = 0; i < kHeaderSize && i < n; ++i) h[i] = d[i];
    in.bitsPerPixel = h[0] >= 248 ? static_cast<int8_t>(h[1]) : kDepths[h[0] % 8];
    in.width = h[1] % 64 + (h[2] & 0x80 ? (kMaxWidth - 64) * (h[1] >> 6) / 3 : 0);
    in.height = static_cast<int32_t>(h[2] & 0x7F) % (kMaxHeight - kMinHeight + 1) + kMinHeight;
    in.colorCount = h[4] == 0xFF ? 0xFFFFFFFFu : h[3] | static_cast<uint32_t>(h[4] & 1) << 8;
    in.rowOrder = h[5] & 3;
    in.beginResult = h[6] < 240 ? 1 : static_cast<int8_t>(h[6]) + 10;  // -6 to 9, 1 included
    in.failRow = h[7] < 64 ? h[7] : -1;
    in.rowParamA = h[8] | static_cast<uint32_t>(h[9]) << 8 | static_cast<uint32_t>(h[10]) << 16;
    size_t nameLength = h[11] % 48;
    size_t at = n < kHeaderSize ? n : kHeaderSize;
    for (size_t i = 0; i < nameLength && at < n; ++i, ++at) in.name.push_back(static_cast<char>(d[at]));
    in.pool = d + at;
    in.poolSize = n - at;
    return in;
}

// The inverse of decode for the seed generator: width below 64, the other fields as
// decode gives them back.
inline std::string encode(int depthIndex, uint32_t width, int32_t height, uint32_t colorCount, uint32_t rowOrder,
                          int32_t failRow, const std::string &name, const std::string &pool) {
    std::string out(kHeaderSize, '\0');
    out[0] = static_cast<char>(depthIndex);
    out[1] = static_cast<char>(width % 64);
    out[2] = static_cast<char>(height - kMinHeight);
    out[3] = static_cast<char>(colorCount & 0xFF);
    out[4] = static_cast<char>(colorCount > 0x1FF ? 0xFF : (colorCount >> 8) & 1);
    out[5] = static_cast<char>(rowOrder);
    out[6] = 0;
    out[7] = static_cast<char>(failRow < 0 ? 0xFF : failRow);
    out[8] = 0x34;
    out[9] = 0x12;
    out[10] = 0;
    out[11] = static_cast<char>(name.size());
    return out + name + pool;
}

// A bitmap of this size, depth, palette size and row order, every other byte 0 (the
// caller fills in the palette).
inline BitmapDesc bitmapOf(uint32_t width, int32_t height, int32_t bitsPerPixel, uint32_t colorCount,
                           uint32_t rowOrder) {
    BitmapDesc bitmap;
    std::memset(&bitmap, 0, sizeof bitmap);
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = bitsPerPixel;
    bitmap.colorCount = colorCount;
    bitmap.rowOrder = rowOrder;
    return bitmap;
}

// What rowParamA holds before a save, so that the value beginGetRows stores shows.
inline constexpr uint32_t kStartParamA = 0x11111111u;

// A save request of the file name and the bitmap with the row callbacks and their
// rowParamB and rowParamC, rowParamA kStartParamA, every other byte 0.
inline SaveRequest requestOf(const std::u16string &name, BitmapDesc *bitmap, uint32_t rowParamB, uint32_t rowParamC,
                             BeginGetRows begin, GetRows get, EndGetRows end) {
    SaveRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = name.c_str();
    request.bitmap = bitmap;
    request.rowParamA = kStartParamA;
    request.rowParamB = rowParamB;
    request.rowParamC = rowParamC;
    request.beginGetRows = begin;
    request.getRows = get;
    request.endGetRows = end;
    return request;
}

}  // namespace fuzzsave
