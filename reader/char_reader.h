// char_reader.h: the comment-aware character reader over a kernel file handle, with its
// module-wide state (inside a quoted string or not, one pushed-back byte).
#pragma once

#include <cstdint>

// The end indicator: the file ended or a read failed.
inline constexpr int32_t kEndOfFile = -1;

// Back to the initial state: outside any quoted string, nothing pushed back.
void rdReset() noexcept;

// The next character of the file, 0 to 255, with C comments outside quoted strings
// removed and quote marks delivered; kEndOfFile at the end or on a read error. Each
// byte is fetched by its own one-byte krnRead, so the kernel's position always stands
// directly behind the last byte taken.
int32_t rdGetChar(int32_t handle) noexcept;

// The reader's state, for tests.
bool rdInQuote() noexcept;
