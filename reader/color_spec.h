// color_spec.h: a color specification of a color line turned into a ColorValue: the
// hexadecimal forms #RGB, #RRGGBB and #RRRRGGGGBBBB here, names through the named table.
#pragma once

#include <cstdint>

namespace xpmfilter {

// A parsed color: packed with red in bits 0-7, green 8-15, blue 16-23, and as bytes.
struct ColorValue {
    uint32_t rgb;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// True with every field of *color written, or false with *color untouched: for a null
// specification, or one that begins with # in a form of no accepted length. Anything
// not beginning with # resolves as a color name (an unknown name gives red).
bool clrParseSpec(const char *spec, ColorValue *color) noexcept;

// The hexadecimal form, chosen by its length alone (4, 7 or 13 with the #); each
// component keeps its high-order digits only. Digits are not tested: a character that
// is no hexadecimal digit counts as 0. False, with nothing written, for any other
// length.
bool clrParseHex(const char *spec, int32_t *red, int32_t *green, int32_t *blue) noexcept;

// 0-9, a-f and A-F as 0 to 15; every other character as 0.
int32_t clrHexDigit(char c) noexcept;

}  // namespace xpmfilter
