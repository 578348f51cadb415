// convert.h: the conversion of one image file into another, formats chosen by the
// files' extensions: XPM through the filter, PNG and PNM through the host's codecs.
#pragma once

#include "host/filter_loader.h"

#include <string>

namespace xpmtool {

enum class ImageFormat { Unknown, Xpm, Png, Pgm, Ppm, Pam, Pnm };

// The format named by a path's extension (any case): .xpm, .png, .pgm, .ppm, .pam, .pnm.
ImageFormat formatOf(const std::string &path);

// The sentence for a file whose extension names no format.
std::string unknownFormatSentence(const std::string &path);

// Settings of one conversion.
struct ConvertOptions {
    // Above 0: an input of more colors than this (or deeper than 8 bits) is reduced to
    // an 8-bit palette image of at most this many colors (2 to 256) through libimagequant.
    int colors = 0;
};

struct ConvertResult {
    bool ok = false;
    std::string message;  // the sentence naming the file and the cause, when not ok
    std::string warning;  // a sentence about a written file that other readers may refuse
};

// The warning for an XPM file saved in the direct-color layout.
std::string directColorWarning(const std::string &out, int bitsPerPixel);

// Reads in and writes out. The filter and the kernel keep process-wide state, so two
// conversions must not run at the same time in one process. The output is written
// atomically: into a temporary file beside it, renamed over it only when the whole
// image was written, so a failed conversion leaves an existing out as it was.
ConvertResult convertFile(const Filter &filter, const std::string &in, const std::string &out,
                          const ConvertOptions &options = {});

}  // namespace xpmtool
