// named_colors.h: the constant table of 234 named colors, sorted case-blind, and the
// forgiving name lookup (spaces, letter case, grey for gray) that resolves a name.
#pragma once

#include <array>
#include <cstdint>

namespace xpmfilter {

// One named color: red in bits 0-7 of rgb, green in 8-15, blue in 16-23.
struct NamedColor {
    char name[24];
    uint32_t rgb;
};

inline constexpr int kNamedColorCount = 234;
// Every search starts at the middle row, 233 / 2.
inline constexpr int kNamedColorFirstProbe = (kNamedColorCount - 1) / 2;

// Rows in ascending order of their names compared case-blind (A-Z as a-z, then bytes
// as unsigned values); the binary search depends on it.
extern const std::array<NamedColor, kNamedColorCount> NamedColorTable;

// Case-blind comparison of two names as the table is ordered: <0, 0 or >0.
constexpr int clrCompareNames(const char *a, const char *b) noexcept {
    auto fold = [](char c) -> unsigned char {
        unsigned char u = static_cast<unsigned char>(c);
        return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
    };
    for (;; ++a, ++b) {
        unsigned char x = fold(*a), y = fold(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

// Binary search for a name, exactly as the name lookup makes it (first probe at row
// 116). The row, or -1; *comparisons (when given) receives the number of names compared.
int clrFindName(const char *name, int *comparisons = nullptr) noexcept;

// Resolves a color name to red, green and blue: spaces are removed, letters folded to
// lower case and the first "grey" read as "gray"; a name not in the table gives red,
// 255 0 0. True; false (with nothing written) only when the working copy of the name
// cannot be allocated. The caller's string is not modified.
bool clrLookupName(const char *name, int32_t *red, int32_t *green, int32_t *blue) noexcept;

}  // namespace xpmfilter
