// probe.h: the header probe (the opening XPM comment and the values string), the
// values-string reader and scanner shared with the loader, and xpmInfo behind fltInfo.
#pragma once

#include <xpmfilter/xpmfilter.h>

#include "reader/char_reader.h"

#include <cstdint>

namespace xpmfilter {

// The four numbers of the values string, 0 until scanned, and the bits per pixel that
// an accepted probe derives from the number of colors.
struct XpmValues {
    int32_t width = 0;
    int32_t height = 0;
    int32_t charsPerPixel = 0;
    uint32_t numColors = 0;
    int32_t bitsPerPixel = 0;
};

// The values string holds at most 80 characters between its quote marks.
inline constexpr int kMaxValuesLength = 80;

// Bits per pixel a host needs for a file of numColors colors: 8, 16, 24 or 32.
int32_t xpmBitsForColors(uint32_t numColors) noexcept;

// In X11 reading, the filter's own direct-color layout is a file of exactly 65535,
// 16777215 or 4294967295 colors at 2 characters per pixel: two characters give no
// standard file more than 255 x 255 codes. Every other file of more than 256 colors
// is a standard one.
bool xpmIsDirectLayoutX11(uint32_t numColors, int32_t charsPerPixel) noexcept;
// Bits per pixel in X11 reading: 8 up to 256 colors, 16, 24 or 32 for the direct-color
// layout, 32 for a standard file of more colors.
int32_t xpmBitsForColorsX11(uint32_t numColors, int32_t charsPerPixel) noexcept;

// Parses "%d%d%lu%d" into width, height, numColors, charsPerPixel; fields it cannot
// read keep their values.
void xpmScanValues(const char *text, int32_t *width, int32_t *height, uint32_t *numColors,
                   int32_t *charsPerPixel) noexcept;

// Reads characters up to and including the next quote mark (the opening quote mark of
// a string); false when the file ends first.
bool xpmSkipToQuote(CharReader &reader) noexcept;

// The values string, from its opening quote mark: at most 80 characters, then the
// closing quote mark, collected into text with a NUL. False when the file ends first
// or an 81st character comes instead of the closing quote mark.
bool xpmReadValuesString(CharReader &reader, char (&text)[kMaxValuesLength + 1]) noexcept;

// The values string as X11 reading takes it: of any length, with leading white space
// dropped and every run of white space kept as one space; the first 80 characters
// of that are collected (they hold the four numbers), the rest passed over up to the
// closing quote mark. False when the file ends first.
bool xpmReadValuesStringX11(CharReader &reader, char (&text)[kMaxValuesLength + 1]) noexcept;

// The white space of X11 reading: space, tab, line feed, vertical tab, form feed and
// carriage return.
constexpr bool isX11Space(int32_t c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// True when the file on handle begins with the XPM comment and has a usable values
// string (values filled, bitsPerPixel derived); false otherwise. The probe reads the
// file through a reader of its own. In X11 reading, white space of every kind may
// stand before and inside the comment, the values string may be of any length, and
// the depth is X11 reading's.
bool xpmProbe(int32_t handle, XpmValues *values, bool x11 = false) noexcept;

// Probes the request's file and fills its FileInfo: 1, or -9 with FileInfo untouched.
// The options' reading chooses the probe, and the depth goes back into them as well.
struct ReadOptions;
StatusCode xpmInfo(InfoRequest *request) noexcept;
StatusCode xpmInfo(InfoRequest *request, ReadOptions &read) noexcept;

}  // namespace xpmfilter
