// bitmap.cpp: the host's bitmap, the row callbacks that move rows in (load) and out
// (save), and the expansion of the host's layouts to plain RGBA.
#include "host/image/bitmap.h"

#include <cstring>
#include <limits>
#include <new>

namespace xpmtool {

namespace {

// The descriptor's first host-owned bytes hold the owning bitmap's address; the filter
// never reads or writes them.
static_assert(sizeof(BitmapDesc{}.hostReserved0) >= sizeof(HostBitmap *));

// A row range of the bitmap, checked against its height.
bool rowsInRange(const HostBitmap &bitmap, int32_t rowIndex, uint32_t rowCount) {
    // The sum is taken in 64 bits, so a large rowCount cannot wrap round to a small one. With
    // height 10, index 8 and count 2 give 10 and pass, while count 3 gives 11 and fails.
    return rowIndex >= 0 && rowCount >= 1 &&
           static_cast<int64_t>(rowIndex) + rowCount <= static_cast<int64_t>(bitmap.height());
}

// 5 bits widened to 8 so that 0 stays 0 and 31 becomes 255.
constexpr uint8_t widen5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

}  // namespace

HostBitmap::HostBitmap() : desc_{} {
    // The callbacks are handed only the descriptor, so the address stored here is their way back
    // to this object. The object must stay where it was built, hence the deleted copies. reset
    // sets the other fields one by one and leaves these bytes alone.
    HostBitmap *self = this;
    std::memcpy(desc_.hostReserved0, &self, sizeof self);
    desc_.bitsPerPixel = 8;
    desc_.rowOrder = 1;
}

// Null gives null, which the callbacks turn into an error. Any other descriptor must be the one
// inside a live HostBitmap, since its bytes are taken as an address just as they stand.
HostBitmap *HostBitmap::owner(BitmapDesc *desc) noexcept {
    HostBitmap *self = nullptr;
    if (desc != nullptr) std::memcpy(&self, desc->hostReserved0, sizeof self);
    return self;
}

bool HostBitmap::reset(uint32_t width, int32_t height, int32_t bitsPerPixel) {
    if (height < 0 || (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32))
        return false;
    std::size_t bytesPerPixel = static_cast<std::size_t>(bitsPerPixel) / 8;
    std::size_t maxSize = std::numeric_limits<std::size_t>::max();
    // Both size tests divide, because the product itself could wrap and give a block too small for
    // its rows. Height 0 skips the second test, which would divide by it.
    if (width > maxSize / bytesPerPixel) return false;
    std::size_t stride = width * bytesPerPixel;
    if (height > 0 && stride > maxSize / static_cast<std::size_t>(height)) return false;
    // One byte at least, so that row() of an empty image still points somewhere.
    std::size_t bytes = stride * static_cast<std::size_t>(height);
    pixels_.reset(static_cast<uint8_t *>(std::calloc(bytes > 0 ? bytes : 1, 1)));
    if (!pixels_) return false;
    stride_ = stride;
    desc_.width = width;
    desc_.height = height;
    desc_.bitsPerPixel = bitsPerPixel;
    desc_.colorCount = 0;
    desc_.paletteRef = 1;
    desc_.rowOrder = 1;
    std::memset(desc_.palette, 0, sizeof desc_.palette);
    // Marks left by an earlier image would make this one's entries of the same index transparent.
    transparent_.reset();
    rowsStored_ = 0;
    return true;
}

int32_t FLT_CALL hostRowCallback(uint32_t, BitmapDesc *bitmap, const uint8_t *rowData, uint32_t, int32_t rowIndex,
                                 uint32_t rowCount, uint32_t) {
    HostBitmap *self = HostBitmap::owner(bitmap);
    if (self == nullptr || !rowsInRange(*self, rowIndex, rowCount)) return HOST_ROW_OUT_OF_RANGE;
    if (self->stride() > 0) std::memcpy(self->row(rowIndex), rowData, self->stride() * rowCount);
    // Rows are counted as delivered: one stored twice counts twice, and rows of width 0 count
    // although nothing is copied.
    self->rowsStored_ += rowCount;
    return FLT_SUCCESS;
}

int32_t FLT_CALL hostBeginGetRows(BitmapDesc *bitmap, uint32_t *, int32_t, uint32_t *, uint8_t **rowBuffer,
                                  uint32_t rowCount, uint32_t, uint32_t, uint32_t *) {
    HostBitmap *self = HostBitmap::owner(bitmap);
    if (self == nullptr || rowCount == 0) return HOST_BAD_ROW_BUFFER;
    // At least one byte, so that an image of empty rows still gets a buffer.
    std::size_t rows = rowCount;
    // The bitmap's own stride sizes the buffer, not the depth passed in, because hostGetRows
    // copies whole rows of that stride into it.
    std::size_t stride = self->stride() > 0 ? self->stride() : 1;
    if (stride > std::numeric_limits<std::size_t>::max() / rows) return FLT_NO_MEMORY;
    self->rowBuffer_.reset(new (std::nothrow) uint8_t[stride * rows]);
    if (!self->rowBuffer_) return FLT_NO_MEMORY;
    self->rowBufferRows_ = rows;
    *rowBuffer = self->rowBuffer_.get();
    return FLT_SUCCESS;
}

int32_t FLT_CALL hostGetRows(BitmapDesc *bitmap, uint32_t, uint8_t *rowBuffer, int32_t rowIndex, uint32_t rowCount,
                             uint32_t, uint32_t, uint32_t, uint32_t) {
    HostBitmap *self = HostBitmap::owner(bitmap);
    // Only the buffer that hostBeginGetRows lent last is accepted, with at most the rows it was
    // sized for. A buffer of 64 rows can serve an image of 100 as 64 and then 36. After
    // hostEndGetRows the held pointer is null, so calls fail until the next begin.
    if (self == nullptr || rowBuffer == nullptr || rowBuffer != self->rowBuffer_.get() ||
        rowCount > self->rowBufferRows_)
        return HOST_BAD_ROW_BUFFER;
    if (!rowsInRange(*self, rowIndex, rowCount)) return HOST_ROW_OUT_OF_RANGE;
    if (self->stride() > 0) std::memcpy(rowBuffer, self->row(rowIndex), self->stride() * rowCount);
    return FLT_SUCCESS;
}

int32_t FLT_CALL hostEndGetRows(BitmapDesc *bitmap, uint32_t *, uint32_t *, uint8_t **rowBuffer, uint32_t *) {
    HostBitmap *self = HostBitmap::owner(bitmap);
    if (self == nullptr) return HOST_BAD_ROW_BUFFER;
    // This frees the lent buffer, so the saver's pointer is dead from here on and is nulled below
    // where its address was given.
    self->rowBuffer_.reset();
    self->rowBufferRows_ = 0;
    if (rowBuffer != nullptr) *rowBuffer = nullptr;
    return FLT_SUCCESS;
}

void rowToRgba(const HostBitmap &bitmap, int32_t y, uint8_t *rgba) {
    const uint8_t *src = bitmap.row(y);
    const PaletteEntry *palette = bitmap.desc().palette;
    for (uint32_t x = 0; x < bitmap.width(); ++x, rgba += 4) {
        switch (bitmap.bitsPerPixel()) {
            case 8: {
                const PaletteEntry &e = palette[*src];
                rgba[0] = e.red, rgba[1] = e.green, rgba[2] = e.blue;
                // The mark is looked up by the same index as the color, so src may move on only
                // here.
                rgba[3] = bitmap.transparentEntries()[*src++] ? 0 : 255;
                break;
            }
            case 16: {
                // The bytes 0x00, 0x42 give 0x4200: red 16, green 16, blue 0, widened to 132, 132,
                // 0. Joining single bytes keeps the result the same on any byte order.
                uint32_t v = static_cast<uint32_t>(src[0]) | static_cast<uint32_t>(src[1]) << 8;
                src += 2;
                rgba[0] = widen5((v >> 10) & 31), rgba[1] = widen5((v >> 5) & 31), rgba[2] = widen5(v & 31),
                rgba[3] = 255;
                break;
            }
            case 24:
                rgba[0] = src[2], rgba[1] = src[1], rgba[2] = src[0], rgba[3] = 255;
                src += 3;
                break;
            default:
                rgba[0] = src[2], rgba[1] = src[1], rgba[2] = src[0], rgba[3] = src[3];
                src += 4;
                break;
        }
    }
}

}  // namespace xpmtool
