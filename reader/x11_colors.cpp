// x11_colors.cpp: the lookup of X11's color names over the generated, sorted table, and
// X11's hexadecimal forms; what X11 does not know falls back to the contract's reading.
#include "reader/x11_colors.h"

#include "reader/color_spec.h"
#include "reader/named_colors.h"
#include "reader/x11_color_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace xpmfilter {

namespace {

constexpr bool sortedOnce() {
    for (std::size_t i = 1; i < std::size(kX11ColorTable); ++i)
        if (std::string_view(kX11ColorTable[i - 1].name) >= std::string_view(kX11ColorTable[i].name))
            return false;
    return true;
}
static_assert(sortedOnce(), "the binary search needs the folded names in ascending byte order");

// The contract's names that rgb.txt lacks, folded.
constexpr std::string_view kContractOnly[] = {"mediumforestgreen", "mediumgoldenrod", "transparent"};

constexpr uint32_t kRed = 0x0000FF;

int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// #RGB to #RRRRGGGGBBBB as X11 parses them: each component's value shifted to 16 bits,
// of which the high eight count. False for another length or a character that is no
// hexadecimal digit.
bool x11Hex(std::string_view spec, uint32_t *rgb) noexcept {
    const std::size_t digits = spec.size() - 1;
    if (digits == 0 || digits > 12 || digits % 3 != 0) return false;
    const std::size_t n = digits / 3;
    uint32_t packed = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int d = hexDigit(spec[1 + k * n + i]);
            if (d < 0) return false;
            value = value << 4 | static_cast<uint32_t>(d);
        }
        const uint32_t wide = value << (16 - 4 * n);
        packed |= (wide >> 8) << (8 * k);
    }
    *rgb = packed;
    return true;
}

// The contract's reading of a # form, for one that X11 refuses: its three lengths with
// any character as a digit, 128, 128, 128 for every other length.
uint32_t contractHex(std::string_view spec) noexcept {
    constexpr uint32_t kUnparsed = 0x808080;
    if (spec.size() != 4 && spec.size() != 7 && spec.size() != 13) return kUnparsed;
    char copy[14] = {};
    std::memcpy(copy, spec.data(), spec.size());
    ColorValue value;
    return clrParseSpec(copy, &value) ? value.rgb : kUnparsed;
}

}  // namespace

std::size_t x11FoldName(std::string_view name, char (&out)[kMaxFoldedName + 1], bool *cut) noexcept {
    std::size_t length = 0;
    *cut = false;
    for (char c : name) {
        if (c == ' ') continue;
        if (length == kMaxFoldedName) {
            *cut = true;
            break;
        }
        out[length++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    out[length] = '\0';
    if (char *grey = std::strstr(out, "grey")) grey[2] = 'a';
    return length;
}

int x11FindName(std::string_view folded) noexcept {
    const X11Color *first = std::begin(kX11ColorTable), *last = std::end(kX11ColorTable);
    const X11Color *at = std::lower_bound(first, last, folded, [](const X11Color &row, std::string_view key) {
        return std::string_view(row.name) < key;
    });
    return at != last && std::string_view(at->name) == folded ? static_cast<int>(at - first) : -1;
}

bool x11ParseSpec(std::string_view spec, uint32_t *rgb) noexcept {
    if (!spec.empty() && spec[0] == '#') {
        if (x11Hex(spec, rgb)) return true;
        *rgb = contractHex(spec);
        return false;
    }
    char folded[kMaxFoldedName + 1];
    bool cut;
    const std::size_t length = x11FoldName(spec, folded, &cut);
    const std::string_view key(folded, length);
    if (!cut) {
        if (int row = x11FindName(key); row >= 0) {
            *rgb = kX11ColorTable[static_cast<std::size_t>(row)].rgb;
            return true;
        }
        if (std::find(std::begin(kContractOnly), std::end(kContractOnly), key) != std::end(kContractOnly)) {
            *rgb = NamedColorTable[static_cast<std::size_t>(clrFindName(folded))].rgb;
            return true;
        }
    }
    *rgb = kRed;
    return false;
}

}  // namespace xpmfilter
