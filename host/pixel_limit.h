// pixel_limit.h: the sizes of image the tool reads, at least one column and one row and
// at most --max-pixels pixels, and the sentence that refuses any other before anything is
// allocated for it.
#pragma once

#include <cstdint>
#include <string>

namespace xpmtool {

// 2^28 pixels: 1 GiB as RGBA.
inline constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 28;

// "" when an image of width x height pixels has a column and a row and at most maxPixels
// pixels; else the sentence that names displayName, the size and why. A side of 0 is
// refused: the other side, unbounded by the count of pixels, would make rows or row
// buffers of nothing, and no reader opens such an XPM file.
inline std::string pixelLimitSentence(const std::string &displayName, uint32_t width, uint32_t height,
                                      uint64_t maxPixels) {
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels != 0 && pixels <= maxPixels) return {};
    const std::string size = displayName + ": the image is " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels";
    if (pixels == 0) return size + "; xpmtool reads only images of at least one column and one row";
    return size + ", above the limit of " + std::to_string(maxPixels) + " pixels; --max-pixels N raises it";
}

}  // namespace xpmtool
