// pnm.h: our own small codec for binary PGM (P5), PPM (P6) and PAM (P7) files, maxval 1
// to 65535 on input, 255 on output.
#pragma once

#include "host/image/bitmap.h"
#include "host/image/file_source.h"
#include "host/image/read_options.h"
#include "host/named_file.h"
#include "host/message.h"

#include <span>
#include <string>

namespace xpmtool {

enum class PnmKind { Pgm, Ppm, Pam };

// The bytes sniffPnm looks at.
inline constexpr std::size_t kPnmSniffSize = 2;

// Whether a file's first bytes are "P" and a digit 1 to 7: a PNM file, of which the
// reader reads P5, P6 and P7 and names the others.
bool sniffPnm(std::span<const unsigned char> head);

// Reads a P5, P6 or P7 file from the source into image (samples scaled to 8 bits); a
// failure names the source. A PAM of depth 2 or 4 has alpha. An image of more than
// options.maxPixels pixels is refused after the header, before its pixels are allocated.
Failure readPnm(FileSource &source, const ReadOptions &options, RgbaImage &image);

// Reads and checks the header of a P5, P6 or P7 file alone (kind: which of them).
Failure probePnm(FileSource &source, ImageHeader &header, PnmKind &kind);

// Writes the bitmap to the file: PGM as luminance (0.299 R + 0.587 G + 0.114 B), PPM as
// RGB, PAM as RGB, or RGB_ALPHA for a bitmap with alpha (hasAlpha). A failure names the
// file.
Failure writePnm(const NamedFile &file, PnmKind kind, const HostBitmap &bitmap);

}  // namespace xpmtool
