// pixel_limit.h: the largest image the tool reads, in pixels (--max-pixels), and the
// error that refuses a larger one before anything is allocated for it.
#pragma once

#include "host/sys/fd_io.h"

#include <cstdint>
#include <string>

namespace xpmtool {

// 2^28 pixels: 1 GiB as RGBA.
inline constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 28;

// Nothing when an image of width x height pixels is within maxPixels; else the error
// that names name, the size, the limit and the option that raises it.
inline Failure pixelLimitError(const std::string &name, uint32_t width, uint32_t height, uint64_t maxPixels) {
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels <= maxPixels) return {};
    return Error(Error::Note, name,
                 "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels, above the limit of " + std::to_string(maxPixels) + " pixels; --max-pixels N raises it");
}

}  // namespace xpmtool
