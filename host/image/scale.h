// scale.h: the nearest-neighbour enlargement of a bitmap by a whole factor (--scale),
// its size checked against the pixel limit before the enlarged image is made.
#pragma once

#include "host/image/bitmap.h"
#include "host/message.h"

#include <cstdint>
#include <string>

namespace xpmtool {

// The factors --scale takes.
inline constexpr int kMaxScale = 16;

// Enlarges bitmap factor times (1 to kMaxScale) in each direction, each pixel a square
// of factor x factor, in its own depth and palette (transparent entries kept). Refused,
// naming name, when the enlarged image would have more than maxPixels pixels, before
// any of it is made; the bitmap stays as it was on a failure.
Failure scaleBitmap(HostBitmap &bitmap, int factor, uint64_t maxPixels, const std::string &name);

}  // namespace xpmtool
