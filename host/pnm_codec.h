// pnm_codec.h: our own small codec for binary PGM (P5), PPM (P6) and PAM (P7) files,
// maxval 1 to 65535 on input, 255 on output.
#pragma once

#include "host/bitmap.h"

#include <string>

namespace xpmtool {

enum class PnmKind { Pgm, Ppm, Pam };

// Reads a P5, P6 or P7 file into image (samples scaled to 8 bits); returns "" or a
// sentence naming displayName. A PAM of depth 2 or 4 has alpha. An image of more than
// maxPixels pixels is refused after the header, before its pixels are allocated.
std::string readPnm(const std::string &path, const std::string &displayName, uint64_t maxPixels,
                    RgbaImage &image);

// Reads and checks the header of a P5, P6 or P7 file alone (kind: which of them);
// returns "" or a sentence naming displayName.
std::string probePnm(const std::string &path, const std::string &displayName, ImageHeader &header,
                     PnmKind &kind);

// Writes the bitmap to path: PGM as luminance (0.299 R + 0.587 G + 0.114 B), PPM as RGB,
// PAM as RGB, or RGB_ALPHA for a bitmap with alpha (hasAlpha). Returns "" or a sentence naming
// displayName.
std::string writePnm(const std::string &path, const std::string &displayName, PnmKind kind,
                     const HostBitmap &bitmap);

}  // namespace xpmtool
