// x11_colors.cpp: the lookup of the X server's color names over the generated, sorted
// table, X11's # forms, rgb: and rgbi:; what X11 does not know gets the contract's color.
#include "reader/x11_colors.h"

#include "reader/color_spec.h"
#include "reader/named_colors.h"
#include "reader/x11_color_table.h"
#include "reader/x11_intensities.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>

namespace xpmfilter {

namespace {

constexpr bool sortedOnce() {
    for (std::size_t i = 1; i < std::size(kX11ColorTable); ++i)
        if (std::string_view(kX11ColorTable[i - 1].name) >= std::string_view(kX11ColorTable[i].name)) return false;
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

// rgb:R/G/B: three components of 1 to 4 hexadecimal digits, each scaled to 16 bits
// (f is 65535, 80 is 32896) of which the high eight count. The server reads no
// further than a slash behind the third. False for any other text.
bool x11Rgb(std::string_view body, uint32_t *rgb) noexcept {
    uint32_t packed = 0;
    std::size_t at = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        uint32_t value = 0;
        std::size_t n = 0;
        while (at < body.size() && body[at] != '/') {
            const uint32_t d = kDigits[static_cast<unsigned char>(body[at++])];
            if (d > 0x0F || ++n > 4) return false;
            value = value << 4 | d;
        }
        if (n == 0 || (k < 2 && at == body.size())) return false;
        ++at;  // the slash
        const uint32_t max = (1u << (4 * n)) - 1;
        packed |= (value * 65535u / max >> 8) << (8 * k);
    }
    *rgb = packed;
    return true;
}

// One intensity of rgbi:, as the server's number reader takes it: blanks before it, a
// sign, digits with a point, an exponent. False for other text (the server reads some
// of it by rules of its own, a comma for a point in some places and not in others).
bool intensity(std::string_view text, double *out) noexcept {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos) return false;
    char number[64];
    std::size_t length = 0;
    if (text[at] == '+' || text[at] == '-') number[length++] = text[at++];
    bool digits = false, point = false;
    for (; at < text.size() && length < sizeof number - 8; ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number[length++] = c;
    }
    if (!digits) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t e = at + 1;
        std::size_t mark = length;
        number[length++] = 'e';
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) number[length++] = text[e++];
        const std::size_t first = e;
        while (e < text.size() && text[e] >= '0' && text[e] <= '9' && length < sizeof number - 1)
            number[length++] = text[e++];
        if (e == first) length = mark;  // "1e" reads as 1
        at = e;
    }
    if (at != text.size()) return false;
    const char *begin = number[0] == '+' ? number + 1 : number;
    const std::from_chars_result r = std::from_chars(begin, number + length, *out);
    return r.ec == std::errc{} && r.ptr == number + length;
}

// rgbi:R/G/B: three intensities of 0 to 1 (below 0 counts as 0), each through its
// component's row of kX11IntensitySteps. The server reads no further than a slash
// behind the third. False for other text, and for an intensity above 1, whose color
// on the server follows no rule of the table.
bool x11Rgbi(std::string_view body, uint32_t *rgb) noexcept {
    uint32_t packed = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t slash = body.find('/');
        if (k < 2 && slash == std::string_view::npos) return false;
        double value;
        if (!intensity(body.substr(0, slash), &value) || !(value <= 1.0)) return false;
        const double *steps = kX11IntensitySteps[k];
        const uint32_t component =
            value > 0 ? static_cast<uint32_t>(std::upper_bound(steps, steps + 255, value) - steps) : 0;
        packed |= component << (8 * k);
        body = slash == std::string_view::npos ? std::string_view() : body.substr(slash + 1);
    }
    *rgb = packed;
    return true;
}

// A prefix in any letter case.
bool startsWithFolded(std::string_view spec, std::string_view prefix) noexcept {
    if (spec.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = spec[i];
        if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c) != prefix[i]) return false;
    }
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
    const std::size_t length = std::min(name.size(), kMaxFoldedName);
    *cut = name.size() > kMaxFoldedName;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = name[i];
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    out[length] = '\0';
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
    if (startsWithFolded(spec, "rgb:") && x11Rgb(spec.substr(4), rgb)) return true;
    if (startsWithFolded(spec, "rgbi:") && x11Rgbi(spec.substr(5), rgb)) return true;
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
