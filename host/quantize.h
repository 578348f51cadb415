// quantize.h: reduces a true-color image to a palette of at most 256 colors through
// libimagequant, for palette XPM files that every XPM reader opens.
#pragma once

#include "host/bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xpmtool {

struct QuantizedImage {
    std::vector<uint8_t> paletteRgba;  // 4 bytes per entry: red, green, blue, alpha
    std::vector<uint8_t> indices;      // one palette index per pixel, rows top first
};

// Quantizes width x height pixels of 4 bytes (red, green, blue, alpha; rows top first,
// no padding) to at most maxColors (1 to 256) colors, with dithering. One color, which
// the library does not make, is the mean of the pixels that are not transparent.
// False, with error set to the reason, when the library refuses.
bool quantizeRgba(const uint8_t *rgba, uint32_t width, uint32_t height, int maxColors,
                  QuantizedImage &out, std::string &error);

// Fills bitmap (already reset to 8 bits, width x height of the quantized image) with the
// quantized pixels. The transparent pixels of rgba (alpha 0) become one entry of the
// None color, marked transparent, whatever entries the quantizer gave them; every other
// pixel gets the color of its entry, opaque. An opaque entry of the None color itself
// is moved one step in blue, so that it does not come back transparent. Entries come in
// order of first use; false when more than maxColors are needed.
bool paletteFromQuantized(const QuantizedImage &reduced, const uint8_t *rgba, int maxColors, HostBitmap &bitmap);

}  // namespace xpmtool
