// bitmap.h: the host's bitmap: the BitmapDesc it lends the filter, the pixel rows it
// owns, its rows as plain RGBA, the four row callbacks and their own results.
#pragma once

#include <xpmfilter/xpmfilter.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace xpmtool {

// Results of the host's own callbacks; the filter passes them on unchanged.
inline constexpr StatusCode HOST_ROW_OUT_OF_RANGE = -1001;  // a row index outside the bitmap
inline constexpr StatusCode HOST_BAD_ROW_BUFFER = -1002;    // getRows given a buffer it did not lend

// The host's pixel layouts, the same for load and save, rows packed without padding,
// row 0 at the top (rowOrder 1):
//   8 bits:  a palette index into the descriptor's palette (colorCount entries)
//   16 bits: 5-5-5 little-endian: blue in bits 0-4, green in 5-9, red in 10-14
//   24 bits: blue, green, red
//   32 bits: blue, green, red, alpha
class HostBitmap {
public:
    HostBitmap();
    HostBitmap(const HostBitmap &) = delete;
    HostBitmap &operator=(const HostBitmap &) = delete;

    // Sizes the bitmap, zeroes its pixels and empties its palette; false when the size
    // does not fit in memory or the depth is not 8, 16, 24 or 32.
    bool reset(uint32_t width, int32_t height, int32_t bitsPerPixel);

    BitmapDesc &desc() noexcept { return desc_; }
    const BitmapDesc &desc() const noexcept { return desc_; }
    uint32_t width() const noexcept { return desc_.width; }
    int32_t height() const noexcept { return desc_.height; }
    int32_t bitsPerPixel() const noexcept { return desc_.bitsPerPixel; }
    std::size_t stride() const noexcept { return stride_; }
    uint8_t *row(int32_t y) noexcept { return pixels_.get() + static_cast<std::size_t>(y) * stride_; }
    const uint8_t *row(int32_t y) const noexcept { return pixels_.get() + static_cast<std::size_t>(y) * stride_; }

    // The palette entries that stand for fully transparent pixels (8 bits only). The
    // filter's palette has no alpha: the host marks the entries of None.
    std::bitset<256> &transparentEntries() noexcept { return transparent_; }
    const std::bitset<256> &transparentEntries() const noexcept { return transparent_; }

    // Rows that rowCallback stored since the last reset.
    int64_t rowsStored() const noexcept { return rowsStored_; }

    // The bitmap that lent this descriptor to the filter.
    static HostBitmap *owner(BitmapDesc *desc) noexcept;

private:
    friend int32_t FLT_CALL hostRowCallback(uint32_t, BitmapDesc *, const uint8_t *, uint32_t, int32_t, uint32_t,
                                            uint32_t);
    friend int32_t FLT_CALL hostBeginGetRows(BitmapDesc *, uint32_t *, int32_t, uint32_t *, uint8_t **, uint32_t,
                                             uint32_t, uint32_t, uint32_t *);
    friend int32_t FLT_CALL hostGetRows(BitmapDesc *, uint32_t, uint8_t *, int32_t, uint32_t, uint32_t, uint32_t,
                                        uint32_t, uint32_t);
    friend int32_t FLT_CALL hostEndGetRows(BitmapDesc *, uint32_t *, uint32_t *, uint8_t **, uint32_t *);

    BitmapDesc desc_;
    std::size_t stride_ = 0;
    struct FreeDeleter {
        void operator()(uint8_t *p) const noexcept { std::free(p); }
    };
    // From calloc: a large image's zero pages cost nothing until a row is stored, so a
    // short file that promises a huge image fails before it takes the memory.
    std::unique_ptr<uint8_t[], FreeDeleter> pixels_;
    std::unique_ptr<uint8_t[]> rowBuffer_;  // lent to the saver between begin and end
    std::size_t rowBufferRows_ = 0;
    int64_t rowsStored_ = 0;
    std::bitset<256> transparent_;
};

// Load: copies a decoded row into the bitmap (rows arrive top first).
int32_t FLT_CALL hostRowCallback(uint32_t hostContext, BitmapDesc *bitmap, const uint8_t *rowData, uint32_t rowFlags,
                                 int32_t rowIndex, uint32_t rowCount, uint32_t userData);
// Save: lends a buffer of rowCount rows; getRows fills it; endGetRows takes it back.
int32_t FLT_CALL hostBeginGetRows(BitmapDesc *bitmap, uint32_t *rowContext, int32_t bitsPerPixel, uint32_t *rowParamA,
                                  uint8_t **rowBuffer, uint32_t rowCount, uint32_t rowParamB, uint32_t rowParamC,
                                  uint32_t *rowExtra);
int32_t FLT_CALL hostGetRows(BitmapDesc *bitmap, uint32_t rowContext, uint8_t *rowBuffer, int32_t rowIndex,
                             uint32_t rowCount, uint32_t rowParamA, uint32_t rowParamB, uint32_t rowParamC,
                             uint32_t rowExtra);
int32_t FLT_CALL hostEndGetRows(BitmapDesc *bitmap, uint32_t *rowContext, uint32_t *rowParamA, uint8_t **rowBuffer,
                                uint32_t *rowExtra);

// An image as the PNG and PNM codecs hand it over: red, green, blue, alpha, 8 bits
// each, rows packed, top first. hasAlpha: the file has an alpha channel.
struct RgbaImage {
    uint32_t width = 0;
    int32_t height = 0;
    bool hasAlpha = false;
    std::vector<uint8_t> pixels;
};

// An image's size and depth as its file's header gives them, before any pixel is read:
// bitsPerPixel is the file's own (samples per pixel times bits per sample; an indexed
// PNG's index size); format names it as info prints it ("PNG").
struct ImageHeader {
    const char *format = "";
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
};

// Expands row y of any layout into width RGBA pixels; a transparent palette entry
// gives alpha 0.
void rowToRgba(const HostBitmap &bitmap, int32_t y, uint8_t *rgba);

// Whether a pixel of the bitmap may be less than fully opaque: 32 bits, or 8 bits with
// a transparent palette entry.
inline bool hasAlpha(const HostBitmap &bitmap) {
    return bitmap.bitsPerPixel() == 32 || (bitmap.bitsPerPixel() == 8 && bitmap.transparentEntries().any());
}

}  // namespace xpmtool
