// x11_colors.cpp: the lookup of X11's color names over the generated, sorted table, and
// X11's hexadecimal forms; what X11 does not know falls back to the contract's reading.
#include "reader/x11_colors.h"

#include "reader/color_spec.h"
#include "reader/named_colors.h"
#include "reader/x11_color_table.h"

#include <algorithm>
#include <array>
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

// The value of every byte as a hexadecimal digit, kNoDigit for the others: a table,
// as the digits of a file's colors fall into the three ranges at random.
constexpr uint8_t kNoDigit = 0xFF;
constexpr std::array<uint8_t, 256> kDigits = [] {
    std::array<uint8_t, 256> digits{};
    digits.fill(kNoDigit);
    for (int c = '0'; c <= '9'; ++c) digits[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) digits[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) digits[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
    return digits;
}();

// #RGB to #RRRRGGGGBBBB as X11 parses them: each component's value shifted to 16 bits,
// of which the high eight count. False for another length or a character that is no
// hexadecimal digit.
bool x11Hex(std::string_view spec, uint32_t *rgb) noexcept {
    const std::size_t digits = spec.size() - 1;
    if (digits == 0 || digits > 12 || digits % 3 != 0) return false;
    const std::size_t n = digits / 3;
    uint32_t packed = 0, any = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const uint32_t d = kDigits[static_cast<unsigned char>(spec[1 + k * n + i])];
            any |= d;
            value = value << 4 | d;
        }
        const uint32_t wide = value << (16 - 4 * n);
        packed |= (wide >> 8 & 0xFF) << (8 * k);
    }
    if (any > 0x0F) return false;  // a byte that is no digit
    *rgb = packed;
    return true;
}

// The contract's reading of a # form, for one that X11 refuses: its three lengths with
// any character as a digit, 128, 128, 128 for every other length.
uint32_t contractHex(std::string_view spec) noexcept {
    if (spec.size() != 4 && spec.size() != 7 && spec.size() != 13) return kX11UnparsedHex;
    char copy[14] = {};
    std::memcpy(copy, spec.data(), spec.size());
    ColorValue value;
    return clrParseSpec(copy, &value) ? value.rgb : kX11UnparsedHex;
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
    *rgb = kX11UnknownName;
    return false;
}

}  // namespace xpmfilter
