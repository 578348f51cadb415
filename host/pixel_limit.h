// pixel_limit.h: the largest image the tool reads, in pixels (--max-pixels), and the
// sentence that refuses a larger one before anything is allocated for it.
#pragma once

#include <cstdint>
#include <string>

namespace xpmtool {

// 2^28 pixels: 1 GiB as RGBA.
inline constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 28;

// "" when an image of width x height pixels is within maxPixels; else the sentence that
// names displayName, the size, the limit and the option that raises it.
inline std::string pixelLimitSentence(const std::string &displayName, uint32_t width, uint32_t height,
                                      uint64_t maxPixels) {
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels <= maxPixels) return {};
    return displayName + ": the image is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, above the limit of " + std::to_string(maxPixels) +
           " pixels; --max-pixels N raises it";
}

}  // namespace xpmtool
