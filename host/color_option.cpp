// color_option.cpp: the command line's colors through x11ParseSpec, the parser of the
// reader's X11 reading, which the tool links on its own (it needs no kernel).
#include "host/color_option.h"

#include "reader/x11_colors.h"

namespace xpmtool {

std::optional<Rgb> parseColor(std::string_view spec) {
    uint32_t rgb = 0;
    if (!xpmfilter::x11ParseSpec(spec, &rgb)) return std::nullopt;
    return Rgb{static_cast<uint8_t>(rgb & 0xFF), static_cast<uint8_t>((rgb >> 8) & 0xFF),
               static_cast<uint8_t>((rgb >> 16) & 0xFF)};
}

}  // namespace xpmtool
