// palette.h: the palettes the writers get: the None rules, an RGBA image's own palette,
// and the reduction of a true-color image to at most 256 colors through libimagequant.
#pragma once

#include "host/image/bitmap.h"
#include "host/message.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xpmtool {

// The color that the filter hands over for a color line of None (the public header's
// FLT_NONE_*): by the filter's rules the only sign of transparency that an XPM load leaves.
inline constexpr PaletteEntry kNoneEntry{FLT_NONE_BLUE, FLT_NONE_GREEN, FLT_NONE_RED, 0};

inline constexpr bool isNoneColor(const PaletteEntry &e) {
    return e.red == kNoneEntry.red && e.green == kNoneEntry.green && e.blue == kNoneEntry.blue;
}

// Marks the palette entries of None transparent (8 bits; a deeper image has no
// palette): with marked, the entries whose fourth byte is FLT_PALETTE_NONE, as X11
// reading hands None over, so that an opaque entry of the None color stays opaque;
// else every entry of the None color, the only sign that the filter's rules leave.
// Returns whether there was one.
bool markNoneTransparent(HostBitmap &bitmap, bool marked);

// Makes the pixels of None in a 32-bit image opaque, in the None color: those of alpha
// 0 in that color, as X11 reading hands over a None pixel of a standard file.
void makeNonePixelsOpaque(HostBitmap &bitmap);

// Builds the bitmap the writers get, in order of preference:
//   - every pixel opaque, at most 256 colors: 8 bits with a palette (colors in order
//     of first appearance);
//   - with noneForTransparent (for an XPM file, whose palette has no alpha): every
//     pixel opaque or fully transparent, at most 255 opaque colors: 8 bits, the
//     transparent pixels one None entry, marked transparent (the colors of transparent
//     pixels are not kept);
//   - some pixel not opaque: 32 bits, every sample kept;
//   - else (more than 256 colors) 24 bits.
// False when the bitmap does not fit in memory.
bool bitmapFromRgba(const RgbaImage &image, HostBitmap &out, bool noneForTransparent);

// An XPM file holds a palette entry of the None color as None, transparent in every
// reader: each such entry of an 8-bit bitmap that is not marked transparent is moved
// one step in blue (178, 192, 221), so that its pixels stay opaque. True when one was.
bool keepNoneColorOpaque(HostBitmap &bitmap);

// What reduceColors did: the number of colors the image had (every fully transparent
// pixel counted as one color), and whether some pixel was translucent.
struct ColorReduction {
    uint64_t colorsBefore = 0;
    bool translucent = false;
};

// Reduces the bitmap to an 8-bit palette image of at most maxColors colors, unless it
// is one already. rgba holds the image's pixels as RGBA (rows packed, top first) when
// the reader had them so; empty, they are expanded from the bitmap. A palette XPM file
// holds no translucency: a pixel of alpha below 128 becomes transparent (the None
// entry, counted among the maxColors), every other pixel opaque. A failure names name.
// Without dither, each pixel takes its nearest palette color (pixel art, --no-dither).
Failure reduceColors(HostBitmap &bitmap, std::vector<uint8_t> rgba, int maxColors, const std::string &name,
                     ColorReduction &done, bool dither = true);

// Sets the number of threads that the quantizer's OpenMP runtime runs for the calling
// thread's next quantizations (threads above 0; libimagequant has no setting of its
// own). Its default is read from OMP_NUM_THREADS when the runtime loads, or is every
// core: a batch's worker sets 1 after the fork. Nothing when the library was built
// without OpenMP.
void setQuantizerThreads(int threads);

struct QuantizedImage {
    std::vector<uint8_t> paletteRgba;  // 4 bytes per entry: red, green, blue, alpha
    std::vector<uint8_t> indices;      // one palette index per pixel, rows top first
};

// Quantizes width x height pixels of 4 bytes (red, green, blue, alpha; rows top first,
// no padding) to at most maxColors (1 to 256) colors, with dithering unless dither is
// false. One color, which
// the library does not make, is the mean of the pixels that are not transparent.
// False, with error set to the reason, when the library refuses.
bool quantizeRgba(const uint8_t *rgba, uint32_t width, uint32_t height, int maxColors, QuantizedImage &out,
                  std::string &error, bool dither = true);

// Fills bitmap (already reset to 8 bits, width x height of the quantized image) with the
// quantized pixels. The transparent pixels of rgba (alpha 0) become one entry of the
// None color, marked transparent, whatever entries the quantizer gave them; every other
// pixel gets the color of its entry, opaque. An opaque entry of the None color itself
// is moved one step in blue, so that it does not come back transparent. Entries come in
// order of first use; false when more than maxColors are needed.
bool paletteFromQuantized(const QuantizedImage &reduced, const uint8_t *rgba, int maxColors, HostBitmap &bitmap);

}  // namespace xpmtool
