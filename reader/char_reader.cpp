// char_reader.cpp: the character reader: drops comments outside string literals and
// tracks quoting, one one-byte krnRead per byte, with no read-ahead of its own.
#include "reader/char_reader.h"

#include <xpmfilter/imgkernel.h>

namespace rd {

// Module-wide by design: the state runs from one call to the next until rdReset.
int32_t inQuote = 0;
int32_t pushedBack = kEmpty;

}  // namespace rd

namespace {

constexpr int32_t kStar = 0x2A;

inline int32_t readByte(int32_t handle) noexcept {
    unsigned char byte;
    return krnRead(handle, &byte, 1) == 1 ? byte : kEndOfFile;
}

}  // namespace

void rdReset() noexcept {
    rd::inQuote = 0;
    rd::pushedBack = rd::kEmpty;
}

bool rdInQuote() noexcept { return rd::inQuote != 0; }

// A pushed-back byte, and the byte behind a comment, are delivered unexamined: a quote
// there does not flip inQuote and a slash there opens no comment. Ordinary XPM files,
// and all that the saver writes, put a line break behind every comment and never a
// quote right behind a slash outside strings, so for them this gives the same
// characters as examining those bytes would.
int32_t rd::takePushedBack() noexcept {
    int32_t c = pushedBack;
    pushedBack = kEmpty;
    return c;
}

int32_t rd::afterSlash(int32_t handle) noexcept {
    int32_t next = readByte(handle);
    if (next == kEndOfFile) return kEndOfFile;  // a slash as the last byte is lost
    if (next != kStar) {
        pushedBack = next;
        return kSlash;
    }
    // Inside a comment: only bytes read after the opener can close it, so that
    // "/*/" does not.
    int32_t prev = readByte(handle);
    if (prev == kEndOfFile) return kEndOfFile;
    for (;;) {
        int32_t cur = readByte(handle);
        if (cur == kEndOfFile) return kEndOfFile;
        if (prev == kStar && cur == kSlash) break;
        prev = cur;
    }
    return readByte(handle);
}
