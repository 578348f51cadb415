// none_color.h: the color that stands for None between the loader and the saver: the
// loader gives it to a color line of None, and the saver writes a palette entry of it as None.
#pragma once

#include <cstdint>

#include <xpmfilter/xpmfilter.h>

namespace xpmfilter {

inline constexpr uint8_t kNoneColor[3] = {FLT_NONE_RED, FLT_NONE_GREEN, FLT_NONE_BLUE};  // red, green, blue

}  // namespace xpmfilter
