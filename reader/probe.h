// probe.h: the header probe (the opening XPM comment and the values string), the
// values-string reader and scanner shared with the loader, and xpmInfo behind fltInfo.
#pragma once

#include <xpmfilter/xpmfilter.h>

#include <cstdint>

// The four numbers of the values string; 0 until scanned.
struct XpmValues {
    int32_t width = 0;
    int32_t height = 0;
    int32_t charsPerPixel = 0;  // after an accepted probe: the derived bits per pixel
    uint32_t numColors = 0;
};

// The values string holds at most 80 characters between its quote marks.
inline constexpr int kMaxValuesLength = 80;

// Bits per pixel a host needs for a file of numColors colors: 8, 16, 24 or 32.
int32_t xpmBitsForColors(uint32_t numColors) noexcept;

// Parses "%d%d%lu%d" into width, height, numColors, charsPerPixel; fields it cannot
// read keep their values. Always 1.
int xpmScanValues(const char *text, int32_t *width, int32_t *height, uint32_t *numColors,
                  int32_t *charsPerPixel) noexcept;

// Reads characters up to and including the next quote mark (the opening quote mark of
// a string); false when the file ends first.
bool xpmSkipToQuote(int32_t handle) noexcept;

// The values string, from its opening quote mark: at most 80 characters, then the
// closing quote mark, collected into text with a NUL. False when the file ends first
// or an 81st character comes instead of the closing quote mark.
bool xpmReadValuesString(int32_t handle, char (&text)[kMaxValuesLength + 1]) noexcept;

// 1 when the file on handle begins with the XPM comment and has a usable values string
// (values filled, charsPerPixel holding the bits per pixel); 0 otherwise.
int xpmProbe(int32_t handle, XpmValues *values) noexcept;

// Probes the request's file and fills its FileInfo: 1, or -9 with FileInfo untouched.
StatusCode xpmInfo(InfoRequest *request) noexcept;
