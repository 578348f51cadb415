// x11_colors.h: color specifications as X11 reads them: the X server's names
// (reader/x11_color_table.h), the # forms of 1 to 4 digits per component, rgb: and rgbi:.
#pragma once

#include <cstdint>
#include <string_view>

namespace xpmfilter {

// One of the X server's named colors: the name in lower case with its spaces, red in
// bits 0-7 of rgb, green in 8-15, blue in 16-23.
struct X11Color {
    char name[24];
    uint32_t rgb;
};

// The colors, packed as above, of what X11 does not know: a name gives red, and a #
// form of a length the contract refuses 128, 128, 128.
inline constexpr uint32_t kX11UnknownName = 0x0000FF;
inline constexpr uint32_t kX11UnparsedHex = 0x808080;

// A name folded as the X server compares it: A-Z as a-z, every other byte as it is
// (spaces count: "pale turquoise" and "paleturquoise" are two names, "gray 50" none).
// At most kMaxFoldedName characters are kept; *cut tells that more stood there (no
// name the server knows is that long).
inline constexpr std::size_t kMaxFoldedName = 63;
std::size_t x11FoldName(std::string_view name, char (&out)[kMaxFoldedName + 1], bool *cut) noexcept;

// The color of a specification that X11 knows, packed as above: #RGB, #RRGGBB,
// #RRRGGGBBB or #RRRRGGGGBBBB with hexadecimal digits alone (each component's high
// eight bits of its 16-bit value); rgb:R/G/B, each component of 1 to 4 hexadecimal
// digits scaled to 16 bits; rgbi:R/G/B, each an intensity of 0 to 1 as the server
// corrects it; or a name the server knows, compared as x11FoldName folds it. The three
// names of the contract's table that X11 lacks (Transparent, MediumForestGreen,
// MediumGoldenrod) count as known, with the contract's values. False for anything
// else (the CIE forms among them), with *rgb the contract's color for it: red for a
// name, the contract's reading of a # form (128, 128, 128 for a length it refuses).
bool x11ParseSpec(std::string_view spec, uint32_t *rgb) noexcept;

// The folded name's row of X11's table, or -1.
int x11FindName(std::string_view folded) noexcept;

}  // namespace xpmfilter
