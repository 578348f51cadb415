// color_option.h: a color given on the command line (--background), read by X11
// reading's own parser: X11's names and the #, rgb: and rgbi: forms that it knows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace xpmtool {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// The color of spec as X11 reading reads a color line, or nothing when X11 does not
// know it (an unknown name, a # form of a length it refuses).
std::optional<Rgb> parseColor(std::string_view spec);

}  // namespace xpmtool
