// pixel_limit.h: the sizes of image the tool reads, at least one column and one row and at
// most --max-pixels pixels, and the error that refuses any other before it is allocated.
#pragma once

#include "host/message.h"

#include <cstdint>
#include <string>

namespace xpmtool {

// 2^28 pixels: 1 GiB as RGBA.
inline constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 28;

// Nothing when an image of width x height pixels has a column and a row and at most
// maxPixels pixels; else the error that names name, the size and why. A side of 0 is
// refused: the other side, unbounded by the count of pixels, would make rows or row
// buffers of nothing, and no reader opens such an XPM file.
inline Failure pixelLimitError(const std::string &name, uint32_t width, uint32_t height, uint64_t maxPixels) {
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels != 0 && pixels <= maxPixels) return {};
    const std::string size = "the image is " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (pixels == 0)
        return Message(Message::Plain, name, size + "; xpmtool reads only images of at least one column and one row");
    return Message(Message::Plain, name,
                   size + ", above the limit of " + std::to_string(maxPixels) + " pixels; --max-pixels N raises it");
}

}  // namespace xpmtool
