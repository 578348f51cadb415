// char_reader.h: the comment-aware character reader over a kernel file handle, with its
// module-wide state (inside a quoted string or not, one pushed-back byte).
#pragma once

#include <xpmfilter/imgkernel.h>

#include <cstdint>

// The end indicator: the file ended or a read failed.
inline constexpr int32_t kEndOfFile = -1;

// Back to the initial state: outside any quoted string, nothing pushed back.
void rdReset() noexcept;

// The reader's state, for tests.
bool rdInQuote() noexcept;

namespace rd {

inline constexpr int32_t kEmpty = -2;
inline constexpr int32_t kQuote = 0x22;
inline constexpr int32_t kSlash = 0x2F;

// The module-wide state: 1 inside a string literal, else 0; a byte already taken from
// the file and due next, or kEmpty. Defined in char_reader.cpp.
extern int32_t inQuote;
extern int32_t pushedBack;

// The rare turns of rdGetChar, out of line: the pushed-back byte, and a slash outside
// quotes (which may open a comment).
int32_t takePushedBack() noexcept;
int32_t afterSlash(int32_t handle) noexcept;

}  // namespace rd

// The next character of the file, 0 to 255, with C comments outside quoted strings
// removed and quote marks delivered; kEndOfFile at the end or on a read error. Each
// byte is fetched by its own one-byte krnRead, so the kernel's position always stands
// directly behind the last byte taken. Inline: this runs once per byte of every file.
inline int32_t rdGetChar(int32_t handle) noexcept {
    if (rd::pushedBack != rd::kEmpty) [[unlikely]]
        return rd::takePushedBack();
    unsigned char byte;
    if (krnRead(handle, &byte, 1) != 1) [[unlikely]]
        return kEndOfFile;
    if (byte == rd::kQuote) {
        rd::inQuote ^= 1;
        return rd::kQuote;
    }
    if (byte == rd::kSlash && rd::inQuote == 0) [[unlikely]]
        return rd::afterSlash(handle);
    return byte;
}
