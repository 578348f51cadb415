// color_spec.cpp: the specification dispatcher and the hexadecimal forms; names go to
// the named color lookup.
#include "reader/color_spec.h"

#include "reader/named_colors.h"

#include <cstring>

namespace xpmfilter {

int32_t clrHexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

bool clrParseHex(const char *spec, int32_t *red, int32_t *green, int32_t *blue) noexcept {
    if (spec == nullptr || spec[0] != '#') return false;
    auto d = [spec](int k) { return clrHexDigit(spec[k]); };
    switch (std::strlen(spec)) {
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
    default:
        return false;
    }
}

bool clrParseSpec(const char *spec, ColorValue *color) noexcept {
    if (spec == nullptr) return false;
    int32_t red, green, blue;
    const bool ok = spec[0] == '#' ? clrParseHex(spec, &red, &green, &blue)
                                   : clrLookupName(spec, &red, &green, &blue);
    if (!ok) return false;
    color->red = static_cast<uint8_t>(red);
    color->green = static_cast<uint8_t>(green);
    color->blue = static_cast<uint8_t>(blue);
    color->rgb = static_cast<uint32_t>(color->red) | static_cast<uint32_t>(color->green) << 8 |
                 static_cast<uint32_t>(color->blue) << 16;
    return true;
}

}  // namespace xpmfilter
