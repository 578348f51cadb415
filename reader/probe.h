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

// True when the file on handle begins with the XPM comment and has a usable values
// string (values filled, bitsPerPixel derived); false otherwise. The probe reads the
// file through a reader of its own.
bool xpmProbe(int32_t handle, XpmValues *values) noexcept;

// Probes the request's file and fills its FileInfo: 1, or -9 with FileInfo untouched.
StatusCode xpmInfo(InfoRequest *request) noexcept;

}  // namespace xpmfilter
