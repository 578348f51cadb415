// saver.h: the XPM saver behind fltSave, which writes a host bitmap as XPM text row by
// row, and the forming of the C array name from the file name.
#pragma once

#include <xpmfilter/xpmfilter.h>

#include <cstddef>
#include <string_view>

namespace xpmfilter {

// The array name buffer: at most 39 characters and the terminator.
inline constexpr std::size_t kArrayNameSize = 40;

// Whether name is a keyword of C or C++, or main: no name for an array.
bool xpmIsKeyword(std::string_view name) noexcept;

// Forms the array name from a file name: the base name (after the last / or \), cut
// at its first period, every character outside A-Z a-z 0-9 _ turned into _, a leading
// digit prefixed with _, "image" when nothing is left, and a keyword of C or C++
// (static, int, and, _Bool...) or main followed by _xpm. Always NUL-terminated.
void xpmArrayName(const flt_char16 *fileName, char (&name)[kArrayNameSize]) noexcept;

// Writes the request's bitmap into the request's file: 1 when the whole file was
// written and closed; -27 for a depth other than 8, 16, 24, 32, an 8-bit image
// without a usable color count, a negative height or a width above 2147483647 (all
// before the file is created), -14 when the file cannot be created, beginGetRows' own
// result when it is not 1, -1 when the code block cannot be obtained, -9 when
// krnGetPalette fails, getRows fails or a write or the final close fails. request is
// not null.
StatusCode xpmWrite(SaveRequest *request);

}  // namespace xpmfilter
