// color_spec.cpp: the specification dispatcher and the hexadecimal forms; names go to
// the named color lookup.
#include "reader/color_spec.h"

#include "reader/named_colors.h"

#include <array>
#include <cstddef>

namespace xpmfilter {

namespace {

// The value of every byte as a hexadecimal digit. A table, because the digits of a
// file's colors fall into the three ranges at random, and tests of the ranges would be
// guessed wrong about once a digit.
constexpr std::array<uint8_t, 256> kHexValues = [] {
    std::array<uint8_t, 256> values{};
    for (int c = '0'; c <= '9'; ++c) values[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) values[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) values[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
    return values;
}();

inline int32_t hexValue(char c) noexcept { return kHexValues[static_cast<unsigned char>(c)]; }

}  // namespace

int32_t clrHexDigit(char c) noexcept { return hexValue(c); }

bool clrParseHex(const char *spec, int32_t *red, int32_t *green, int32_t *blue) noexcept {
    if (spec == nullptr || spec[0] != '#') return false;
    auto d = [spec](int k) { return hexValue(spec[k]); };
    // The length up to 14, enough to tell the three forms from the rest, a byte at a
    // time: a specification comes straight from the bytes of its color line, and a
    // wide load over them would wait for those stores to land.
    std::size_t length = 1;
    while (length < 14 && spec[length] != 0) ++length;
    switch (length) {
        case 4:  // #RGB: each digit is the high half of its component
            *red = 16 * d(1);
            *green = 16 * d(2);
            *blue = 16 * d(3);
            return true;
        case 7:  // #RRGGBB
            *red = 16 * d(1) + d(2);
            *green = 16 * d(3) + d(4);
            *blue = 16 * d(5) + d(6);
            return true;
        case 13:  // #RRRRGGGGBBBB: the first two digits of each group count
            *red = 16 * d(1) + d(2);
            *green = 16 * d(5) + d(6);
            *blue = 16 * d(9) + d(10);
            return true;
        default: return false;
    }
}

bool clrParseSpec(const char *spec, ColorValue *color) noexcept {
    if (spec == nullptr) return false;
    int32_t red, green, blue;
    const bool ok = spec[0] == '#' ? clrParseHex(spec, &red, &green, &blue) : clrLookupName(spec, &red, &green, &blue);
    if (!ok) return false;
    color->red = static_cast<uint8_t>(red);
    color->green = static_cast<uint8_t>(green);
    color->blue = static_cast<uint8_t>(blue);
    color->rgb = static_cast<uint32_t>(color->red) | static_cast<uint32_t>(color->green) << 8 |
                 static_cast<uint32_t>(color->blue) << 16;
    return true;
}

}  // namespace xpmfilter
