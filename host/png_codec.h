// png_codec.h: PNG files through libpng: read as RGBA, written from the host's bitmap
// (a palette image as an indexed PNG).
#pragma once

#include "host/bitmap.h"

#include <string>

namespace xpmtool {

// Reads path into image with the samples as the file stores them: palettes and gray
// expanded, 16-bit samples scaled to 8 bits, no gamma correction. An image of more than
// maxPixels pixels is refused after the header, before its pixels are allocated.
// Returns "" or a sentence naming displayName ("in.png: not a PNG file").
std::string readPng(const std::string &path, const std::string &displayName, uint64_t maxPixels,
                    RgbaImage &image);

// Reads the header of path alone; returns "" or a sentence naming displayName.
std::string probePng(const std::string &path, const std::string &displayName, ImageHeader &header);

// Writes the bitmap to path: 8 bits as an indexed PNG with the bitmap's palette (its
// transparent entries with alpha 0), 16 and 24 bits as RGB, 32 bits as RGBA. Returns ""
// or a sentence naming displayName.
std::string writePng(const std::string &path, const std::string &displayName,
                     const HostBitmap &bitmap);

}  // namespace xpmtool
