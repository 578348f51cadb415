// utf16.h: file names from the system's bytes to UTF-16 for the kernel. Header-only, so
// the unit tests and fuzz targets, which are also built without the host, share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xpmtool {

// A byte of a name that does not decode as UTF-8 (0x80 to 0xFF) stands in UTF-16 as the
// lone low surrogate U+DC80 to U+DCFF, which no valid UTF-8 gives: the stand-in kernel
// turns it back into that byte, so every name the system gives reaches it unchanged.
inline constexpr char16_t kEscapedByteBase = 0xDC00;

// UTF-8 to UTF-16, each byte that does not decode escaped; nothing when the name holds
// a NUL.
inline std::optional<std::u16string> toUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<uint8_t>(utf8[k]); };
    // The code point of the sequence at i and its length; length 0 when it does not decode.
    auto decode = [&](uint32_t &c) -> std::size_t {
        c = byte(i);
        std::size_t extra;
        uint32_t min;
        if (c < 0x80) return 1;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, c &= 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, c &= 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, c &= 0x07;
        } else {
            return 0;
        }
        if (i + extra >= utf8.size()) return 0;
        for (std::size_t k = 1; k <= extra; ++k) {
            uint32_t b = byte(i + k);
            if ((b & 0xC0) != 0x80) return 0;
            c = (c << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
        return extra + 1;
    };
    while (i < utf8.size()) {
        if (byte(i) == 0) return std::nullopt;
        uint32_t c;
        std::size_t length = decode(c);
        if (length == 0) {
            out.push_back(static_cast<char16_t>(kEscapedByteBase + byte(i)));
            ++i;
        } else if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            i += length;
        } else {
            out.push_back(static_cast<char16_t>(c));
            i += length;
        }
    }
    return out;
}

}  // namespace xpmtool
