// png.h: PNG files through libpng: known by their signature, read as RGBA, written from
// the host's bitmap (a palette image as an indexed PNG).
#pragma once

#include "host/image/bitmap.h"
#include "host/image/file_source.h"
#include "host/image/read_options.h"
#include "host/named_file.h"
#include "host/message.h"

#include <span>
#include <string>

namespace xpmtool {

// The first 8 bytes of every PNG file.
inline constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Whether a file's first bytes are the PNG signature.
bool sniffPng(std::span<const unsigned char> head);

// Reads the source into image with the samples as the file stores them: palettes and
// gray expanded, 16-bit samples scaled to 8 bits, no gamma correction. An image of more
// than options.maxPixels pixels is refused after the header, before its pixels are
// allocated. A failure names the source ("in.png: not a PNG file").
Failure readPng(FileSource &source, const ReadOptions &options, RgbaImage &image);

// Reads the header of the source alone.
Failure probePng(FileSource &source, ImageHeader &header);

// Writes the bitmap to the file: 8 bits as an indexed PNG with the bitmap's palette (its
// transparent entries with alpha 0), 16 and 24 bits as RGB, 32 bits as RGBA. A failure
// names the file.
Failure writePng(const NamedFile &file, const HostBitmap &bitmap);

}  // namespace xpmtool
