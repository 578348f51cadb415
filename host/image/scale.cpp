// scale.cpp: the enlargement: the source's pixels kept aside, the bitmap sized anew,
// each source row widened once and copied to its factor rows.
#include "host/image/scale.h"

#include <cstring>
#include <limits>
#include <vector>

namespace xpmtool {

// Every size check runs before the bitmap is touched, so a refusal there needs no undoing. After
// that the bitmap serves as both input and output: its rows, palette and transparent entries are
// copied out, reset gives it the new size, and the copies are written back enlarged. A factor of 1
// or less returns success with nothing changed.
Failure scaleBitmap(HostBitmap &bitmap, int factor, uint64_t maxPixels, const std::string &name) {
    if (factor <= 1) return {};
    const uint64_t width = uint64_t{bitmap.width()} * static_cast<uint64_t>(factor);
    const uint64_t height = static_cast<uint64_t>(bitmap.height()) * static_cast<uint64_t>(factor);
    const std::string scaled = "scaled by " + std::to_string(factor) + ", the image is " + std::to_string(width) +
                               " x " + std::to_string(height) + " pixels";
    // Dividing the limit avoids a product that could wrap in 64 bits. For 12 x 8 pixels, a limit
    // of 95 gives 95 / 8 = 11 and refuses, while 96 gives 12 and passes.
    if (width > maxPixels / height)  // height is 1 at least: the source was read
        return Message(
            Message::Plain, name,
            scaled + ", above the limit of " + std::to_string(maxPixels) + " pixels; --max-pixels N raises it");
    // A high pixel limit can let through a long, thin image, so this keeps the narrowing casts
    // passed to reset lossless.
    if (width > std::numeric_limits<uint32_t>::max() ||
        height > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return Message(Message::Plain, name, scaled + ", more than a bitmap holds");

    const std::size_t bytesPerPixel = static_cast<std::size_t>(bitmap.bitsPerPixel()) / 8;
    const std::size_t sourceStride = bitmap.stride();
    std::vector<uint8_t> source(sourceStride * static_cast<std::size_t>(bitmap.height()));
    for (int32_t y = 0; y < bitmap.height(); ++y)
        std::memcpy(source.data() + static_cast<std::size_t>(y) * sourceStride, bitmap.row(y), sourceStride);
    // Copies, not references, since reset empties what they would refer to.
    const BitmapDesc desc = bitmap.desc();
    const auto transparent = bitmap.transparentEntries();
    const uint32_t sourceWidth = bitmap.width();
    const int32_t sourceHeight = bitmap.height();

    if (!bitmap.reset(static_cast<uint32_t>(width), static_cast<int32_t>(height), desc.bitsPerPixel)) {
        // The bitmap is emptied: made again as it was, which fitted before.
        if (bitmap.reset(sourceWidth, sourceHeight, desc.bitsPerPixel)) {
            for (int32_t y = 0; y < sourceHeight; ++y)
                std::memcpy(bitmap.row(y), source.data() + static_cast<std::size_t>(y) * sourceStride, sourceStride);
            std::memcpy(bitmap.desc().palette, desc.palette, sizeof desc.palette);
            bitmap.desc().colorCount = desc.colorCount;
            bitmap.transparentEntries() = transparent;
        }
        return Message(Message::Plain, name, scaled + ", too large to hold");
    }
    // Pixels are copied as raw bytes, so palette indexes keep their meaning only with the same
    // palette back in place.
    std::memcpy(bitmap.desc().palette, desc.palette, sizeof desc.palette);
    bitmap.desc().colorCount = desc.colorCount;
    bitmap.transparentEntries() = transparent;

    for (int32_t y = 0; y < sourceHeight; ++y) {
        const uint8_t *from = source.data() + static_cast<std::size_t>(y) * sourceStride;
        // The height check above keeps y * factor within int32_t.
        uint8_t *first = bitmap.row(y * factor);
        uint8_t *to = first;
        // With factor 3, a row of pixels A B becomes A A A B B B.
        for (uint32_t x = 0; x < sourceWidth; ++x, from += bytesPerPixel)
            for (int k = 0; k < factor; ++k, to += bytesPerPixel) std::memcpy(to, from, bytesPerPixel);
        // Starts at 1 because row y * factor is already filled; source row 2 at factor 3 fills
        // rows 6 to 8.
        for (int k = 1; k < factor; ++k) std::memcpy(bitmap.row(y * factor + k), first, bitmap.stride());
    }
    return {};
}

}  // namespace xpmtool
