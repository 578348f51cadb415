// values.h: the values string, read once for both dialects: its four numbers, and the
// layout and depth they choose.
#pragma once

#include "reader/char_reader.h"
#include "reader/reading.h"

#include <cstdint>

namespace xpmfilter {

// How a file's pixels are read and delivered, chosen by its values string alone.
enum class Layout : uint8_t {
    palette,    // at most 256 colors: one palette index per pixel, 8 bits
    direct,     // the filter's own direct-color layout: 256 color lines of 2-character
                // codes, one code per byte of a 16-, 24- or 32-bit pixel
    trueColor,  // X11 reading: a standard file of more than 256 colors, into 32 bits
};

// The four numbers of the values string, 0 until scanned, and the layout and bits per
// pixel they choose.
struct XpmValues {
    int32_t width = 0;
    int32_t height = 0;
    int32_t charsPerPixel = 0;
    uint32_t numColors = 0;
    Layout layout = Layout::palette;
    int32_t bitsPerPixel = 0;
    uint32_t at = 0;       // the offset in the file of the string's opening quote mark
    bool tooLong = false;  // the contract's string went on past 80 characters
};

// The values string holds at most 80 characters between its quote marks.
inline constexpr int kMaxValuesLength = 80;

// Bits per pixel a host needs for a file of numColors colors: 8, 16, 24 or 32.
int32_t xpmBitsForColors(uint32_t numColors) noexcept;

// The layout of a file of numColors colors at charsPerPixel characters. The contract
// reads more than 256 colors in the direct-color layout. X11 reading takes that layout
// only for exactly 65535, 16777215 or 4294967295 colors at 2 characters per pixel (two
// characters give no standard file more than 255 x 255 codes); every other file of
// more than 256 colors is a standard one.
Layout xpmLayoutOf(Dialect dialect, uint32_t numColors, int32_t charsPerPixel) noexcept;

// Bits per pixel of a layout: 8 for a palette, 16, 24 or 32 for the direct-color
// layout by the number of colors, 32 for a standard file of more than 256 colors.
int32_t xpmBitsFor(Layout layout, uint32_t numColors) noexcept;

// Parses "%d%d%lu%d" into width, height, numColors, charsPerPixel; fields it cannot
// read keep their values.
void xpmScanValues(const char *text, int32_t *width, int32_t *height, uint32_t *numColors,
                   int32_t *charsPerPixel) noexcept;

// Reads characters up to and including the next quote mark (the opening quote mark of
// a string); false when the file ends first. Inline: it runs before every row and
// color line, and each place keeps its own loop, whose length is that place's own.
inline bool xpmSkipToQuote(CharReader &reader) noexcept {
    int32_t c;
    do {
        c = rdGetChar(reader);
        if (c == kEndOfFile) return false;
    } while (c != kQuote);
    return true;
}

// The white space of X11 reading: space, tab, line feed, vertical tab, form feed and
// carriage return.
constexpr bool isX11Space(int32_t c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The values string, from the next opening quote mark, collected into text with a NUL.
// The contract's: at most 80 characters, then the closing quote mark; false when an
// 81st character comes instead. X11 reading's: of any length, with leading white space
// dropped and every run of white space kept as one space; the first 80 characters of
// that are collected (they hold the four numbers), the rest passed over up to the
// closing quote mark. False as well when the file ends first.
bool xpmReadValuesString(CharReader &reader, Dialect dialect, char (&text)[kMaxValuesLength + 1]) noexcept;

// Words 5, 6 and 7 of the values string in X11 reading, as libXpm reads them for the
// hotspot and XPMEXT: whether the word is there, whether it is decimal digits alone (its
// value then taken modulo 2^32), and whether it is XPMEXT.
struct ValuesWord {
    bool present = false;
    bool number = false;
    bool xpmext = false;
    uint32_t value = 0;
};
struct ValuesTail {
    ValuesWord words[3];
};

// The values string read and scanned in the dialect, and the layout and depth its
// numbers choose: the one place a probe and a load take them from. False, with the
// numbers untouched, when the string is incomplete (at and tooLong tell where and why);
// whether the numbers are usable is the caller's to judge.
bool xpmReadValues(CharReader &reader, Dialect dialect, XpmValues &values) noexcept;
// The same from inside the string, its opening quote mark taken; in X11 reading the
// words behind the four numbers go into tail when it is given.
bool xpmReadValuesFrom(CharReader &reader, Dialect dialect, XpmValues &values, ValuesTail *tail) noexcept;

// Records the fault of a file that ended where reason says, at the reader's place: the
// end of the file, or the failed read that ended it. Returns status.
inline StatusCode xpmEndFault(Reading &read, const CharReader &reader, StatusCode status, uint32_t reason) noexcept {
    if (reader.readFailed) return xpmFault(read, status, FLT_FAULT_READ, reader.failedAt);
    return xpmFault(read, status, reason, reader.taken);
}

// Records the values string's own fault: one longer than the contract reads, or a file
// that ends first. Returns status.
inline StatusCode xpmValuesFault(Reading &read, const CharReader &reader, const XpmValues &values,
                                 StatusCode status) noexcept {
    if (values.tooLong) return xpmFault(read, status, FLT_FAULT_VALUES, values.at);
    return xpmEndFault(read, reader, status, FLT_FAULT_FILE_ENDS);
}

}  // namespace xpmfilter
