// char_reader.cpp: the character reader's rare turns: drops comments outside string
// literals, delivers the pushed-back byte, and reads Lisp and XPM2's lines, one
// one-byte krnRead per byte.
#include "reader/char_reader.h"

#include <xpmfilter/imgkernel.h>

namespace xpmfilter {

namespace {

constexpr int32_t kStar = 0x2A;

inline int32_t readByte(CharReader &reader) noexcept {
    unsigned char byte;
    const int32_t got = krnRead(reader.handle, &byte, 1);
    if (got != 1) return rdNoByte(reader, got);
    ++reader.taken;
    return byte;
}

constexpr int32_t kSemicolon = 0x3B;
constexpr int32_t kLineFeed = 0x0A;
constexpr int32_t kBang = 0x21;

// Lisp: quote marks open and close strings; outside them a semicolon starts a comment
// that ends at the line feed, which is delivered.
int32_t lispChar(CharReader &reader) noexcept {
    int32_t c = readByte(reader);
    if (c == kQuote) {
        reader.inQuote = !reader.inQuote;
    } else if (c == kSemicolon && !reader.inQuote) {
        do c = readByte(reader);
        while (c != kLineFeed && c != kEndOfFile);
    }
    return c;
}

// XPM2's lines: each line a string, delivered between quote marks; the line feed, or
// the end of the file, closes it. A line that begins with an exclamation mark is left
// out. A quote mark inside a line reads as one that ends the string. The end of the
// file, or a failed read, stays the end from then on (held), as in C's syntax, where
// the first one ends the reading.
int32_t lineChar(CharReader &reader) noexcept {
    if (reader.held == kEndOfFile) return kEndOfFile;
    if (!reader.inQuote) {
        int32_t c = readByte(reader);
        while (c == kBang) {
            do c = readByte(reader);
            while (c != kLineFeed && c != kEndOfFile);
            if (c != kEndOfFile) c = readByte(reader);
        }
        if (c == kEndOfFile) {
            reader.held = kEndOfFile;
            return kEndOfFile;
        }
        reader.held = c;
        reader.inQuote = true;
        return kQuote;
    }
    int32_t c = reader.held;
    if (c != kNothingPushedBack) {
        reader.held = kNothingPushedBack;
    } else {
        c = readByte(reader);
    }
    if (c == kEndOfFile) {
        // The end of the file closes its last line; a failed read leaves the line open,
        // as a string of C's syntax is left open by the end of its file.
        reader.held = kEndOfFile;
        if (reader.readFailed) return kEndOfFile;
    }
    if (c == kLineFeed || c == kEndOfFile) {
        reader.inQuote = false;
        return kQuote;
    }
    if (c == kQuote) reader.inQuote = false;
    return c;
}

}  // namespace

// A pushed-back byte, and the byte behind a comment, are delivered unexamined: a quote
// there does not flip inQuote and a slash there opens no comment. Ordinary XPM files,
// and all that the saver writes, put a line break behind every comment and never a
// quote right behind a slash outside strings, so for them this gives the same
// characters as examining those bytes would.
int32_t rdTakePushedBack(CharReader &reader) noexcept {
    if (reader.pushedBack == kOtherSyntax) return reader.syntax == Syntax::lisp ? lispChar(reader) : lineChar(reader);
    const int32_t c = reader.pushedBack;
    if (c != kEndOfFile) reader.pushedBack = kNothingPushedBack;  // the end stays
    return c;
}

int32_t rdNoByte(CharReader &reader, int32_t got) noexcept {
    if (got != 0 && !reader.readFailed) {
        reader.readFailed = true;
        reader.failedAt = reader.taken;
    }
    // In X11 reading nothing is read after a failed read: the slot keeps the end.
    if (got != 0 && reader.endAtFailedRead) reader.pushedBack = kEndOfFile;
    return kEndOfFile;
}

namespace {

// The place behind `place` in libXpm's comment buffer: back to 1 behind the last.
constexpr uint32_t nextPlace(uint32_t place) noexcept { return place == CommentKeeper::kSize - 1 ? 1 : place + 1; }

// The comment behind its opener, read as rdAfterSlash reads it, its text kept as libXpm
// keeps it: the first byte at place 0, each later one at the next place; the length is
// the place of the star of the closing "*/". The slash and the byte behind it go to the
// places behind that too, where a comment of 8190 or 8191 bytes has them overwrite its
// second and third bytes, as in libXpm.
int32_t keepComment(CharReader &reader, CommentKeeper &keeper) noexcept {
    int32_t prev = readByte(reader);
    if (prev == kEndOfFile) return kEndOfFile;
    ++keeper.count;
    keeper.text[0] = static_cast<char>(prev);
    uint32_t place = 0;
    for (;;) {
        const int32_t cur = readByte(reader);
        if (cur == kEndOfFile) return kEndOfFile;
        if (prev == kStar && cur == kSlash) break;
        place = nextPlace(place);
        keeper.text[place] = static_cast<char>(cur);
        prev = cur;
    }
    keeper.length = place;
    place = nextPlace(place);
    keeper.text[place] = static_cast<char>(kSlash);
    const int32_t after = readByte(reader);
    keeper.text[nextPlace(place)] = static_cast<char>(after);
    return after;
}

}  // namespace

int32_t rdAfterSlash(CharReader &reader) noexcept {
    const int32_t next = readByte(reader);
    if (next == kEndOfFile) return kEndOfFile;  // a slash as the last byte is lost
    if (next != kStar) {
        reader.pushedBack = next;
        return kSlash;
    }
    if (reader.comments != nullptr) [[unlikely]]
        return keepComment(reader, *reader.comments);
    // Inside a comment: only bytes read after the opener can close it, so that
    // "/*/" does not.
    int32_t prev = readByte(reader);
    if (prev == kEndOfFile) return kEndOfFile;
    for (;;) {
        const int32_t cur = readByte(reader);
        if (cur == kEndOfFile) return kEndOfFile;
        if (prev == kStar && cur == kSlash) break;
        prev = cur;
    }
    return readByte(reader);
}

}  // namespace xpmfilter
