// char_reader.h: the comment-aware character reader of one file during one call: its
// state (inside a quoted string or not, one pushed-back byte, the handle) and its reads.
#pragma once

#include <xpmfilter/imgkernel.h>

#include <cstdint>

namespace xpmfilter {

// The end indicator: the file ended or a read failed.
inline constexpr int32_t kEndOfFile = -1;
inline constexpr int32_t kQuote = 0x22;
inline constexpr int32_t kSlash = 0x2F;
// The push-back slot holds no byte.
inline constexpr int32_t kNothingPushedBack = -2;
// The push-back slot of a reader of another syntax than C's: it stays there, so every
// read takes the rare turn (rdTakePushedBack) and no loop reads a string's bytes itself.
inline constexpr int32_t kOtherSyntax = -3;

// The syntaxes X11 reading reads: C's, of XPM and of XPM1 (whose values stand in
// #define lines and whose colors are pairs of strings); XPM2 in Lisp, whose comments
// run from a semicolon to the end of the line; and XPM2's own, where every line is one
// string without quote marks and a line that begins with an exclamation mark is a
// comment. The reader delivers the strings of each as C's quoted strings.
enum class Syntax : uint8_t { c, xpm1, lisp, lines };

// The last comment read outside quoted strings, kept as libXpm keeps it in its buffer
// of 8192 bytes, for a load that reports the file's comments: a comment of up to 8189
// bytes whole; of a longer one its first byte and then what came behind its last
// multiple of 8190 bytes (libXpm starts its buffer over when it is full); an empty
// comment keeps nothing. The load takes the comment (length back to 0) where libXpm
// does.
struct CommentKeeper {
    static constexpr uint32_t kSize = 8192;
    uint32_t length = 0;  // of the comment kept; 0 for none
    uint32_t count = 0;   // comments read so far
    char text[kSize];
};

// The reader's state. It belongs to the call that reads the file, which keeps it on its
// own stack, so calls on different files share nothing. The handle must stay the same
// open file for as long as the reader is used.
struct CharReader {
    int32_t handle = -1;
    bool inQuote = false;  // inside a string literal
    // X11 reading: a failed read ends the file there, as a stdio reader's error ends
    // it; otherwise the next read goes on, and the reader delivers what it gets.
    bool endAtFailedRead = false;
    bool readFailed = false;                  // a krnRead returned neither 1 nor 0
    int32_t pushedBack = kNothingPushedBack;  // a byte already taken and due next
    CommentKeeper *comments = nullptr;        // keeps each comment's text, when set
    Syntax syntax = Syntax::c;                // Lisp and XPM2's lines: see rdSetSyntax
    int32_t held = kNothingPushedBack;        // XPM2's lines: a line's first byte, or the end
    // Bytes delivered by krnRead since the file's start (a reader that starts behind a
    // header is told its bytes): the offset of the next byte, and so of a fault, with no
    // line counted.
    uint32_t taken = 0;
    uint32_t failedAt = 0;  // the offset of the first failed read
};

// Reads the rest of the file in another syntax (C's needs no call).
inline void rdSetSyntax(CharReader &reader, Syntax syntax) noexcept {
    reader.syntax = syntax;
    if (syntax == Syntax::lisp || syntax == Syntax::lines) reader.pushedBack = kOtherSyntax;
}

// Back to the initial state: outside any quoted string, nothing pushed back, no byte
// taken; the handle, endAtFailedRead, comments and the syntax stay.
inline void rdReset(CharReader &reader) noexcept {
    reader.inQuote = false;
    reader.pushedBack = kNothingPushedBack;
    reader.taken = 0;
    reader.readFailed = false;
    reader.failedAt = 0;
}

// The rare turns of rdGetChar, out of line: the pushed-back byte (or the end that a
// failed read left in X11 reading), a slash outside quotes (which may open a comment),
// and a read that delivered no byte (got: krnRead's result), which gives kEndOfFile.
int32_t rdTakePushedBack(CharReader &reader) noexcept;
int32_t rdAfterSlash(CharReader &reader) noexcept;
int32_t rdNoByte(CharReader &reader, int32_t got) noexcept;

// The offset in the file of the character rdGetChar delivered last: a byte waiting in
// the push-back slot was taken behind it.
inline uint32_t rdLastOffset(const CharReader &reader) noexcept {
    const bool waiting = reader.pushedBack >= 0;
    return reader.taken - 1 - (waiting ? 1 : 0);
}

// What rdGetChar makes of a byte once it has read it (got: krnRead's result, byte: what
// it delivered), for a caller that made that read itself, with nothing pushed back, as
// rdGetChar would have made it: the character, or kEndOfFile; a slash outside quotes
// may read on through a comment.
inline int32_t rdGetReadChar(CharReader &reader, int32_t got, unsigned char byte) noexcept {
    if (got != 1) [[unlikely]]
        return rdNoByte(reader, got);
    ++reader.taken;
    if (byte == kQuote) {
        reader.inQuote = !reader.inQuote;
        return kQuote;
    }
    if (byte == kSlash && !reader.inQuote) [[unlikely]]
        return rdAfterSlash(reader);
    return byte;
}

// The next character of the file, 0 to 255, with C comments outside quoted strings
// removed and quote marks delivered; kEndOfFile at the end or on a read error. Each
// byte is fetched by its own one-byte krnRead, so the kernel's position always stands
// directly behind the last byte taken. Inline: this runs once per byte of every file.
inline int32_t rdGetChar(CharReader &reader) noexcept {
    if (reader.pushedBack != kNothingPushedBack) [[unlikely]]
        return rdTakePushedBack(reader);
    unsigned char byte;
    const int32_t got = krnRead(reader.handle, &byte, 1);
    return rdGetReadChar(reader, got, byte);
}

// The bytes of a quoted string, for a loop that reads a whole row. Inside quotes with
// nothing pushed back, rdGetChar only reads the byte and leaves the string at a quote
// mark: a slash is ordinary there and nothing fills the push-back slot. So while
// rdInPlainString holds, rdStringRead gives the next character as rdGetChar would, and
// the caller, on finding that it was a quote mark, calls rdLeaveString before it reads
// on with rdGetChar. Each is one one-byte krnRead, or nothing.
inline bool rdInPlainString(const CharReader &reader) noexcept {
    return reader.inQuote && reader.pushedBack == kNothingPushedBack;
}
// krnRead's result: 1 with the byte, else 0 at the end of the file or another value for
// a read error. The byte is not counted in taken, so that a row's loop pays nothing for
// the offsets: the loop adds the bytes it took with rdTook before it reads through
// rdGetChar again or returns, and hands rdTook the result of a read that delivered none.
inline int32_t rdStringRead(const CharReader &reader, unsigned char &byte) noexcept {
    return krnRead(reader.handle, &byte, 1);
}
// The same on the reader's handle, which a loop keeps in a register of its own: the
// reader's field would be loaded again behind every call of krnRead.
inline int32_t rdStringRead(int32_t handle, unsigned char &byte) noexcept { return krnRead(handle, &byte, 1); }
inline bool rdStringByte(const CharReader &reader, unsigned char &byte) noexcept {
    return rdStringRead(reader, byte) == 1;
}
// The bytes a loop took through rdStringRead, and the result of its read that delivered
// none (noted as rdGetChar notes it, at the offset behind those bytes), if any.
inline void rdTook(CharReader &reader, uint32_t bytes, int32_t got = 1) noexcept {
    reader.taken += bytes;
    if (got != 1) rdNoByte(reader, got);
}
inline void rdLeaveString(CharReader &reader) noexcept { reader.inQuote = false; }

}  // namespace xpmfilter
