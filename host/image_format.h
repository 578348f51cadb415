// image_format.h: which format an image is in: an input by its first bytes (and the
// filter's probe), an output by its name's extension or the format named on the line.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "host/filter_loader.h"

#include <string>

namespace xpmtool {

enum class ImageFormat { Unknown, Xpm, Png, Pgm, Ppm, Pam, Pnm };

// The format named by a path's extension (any case): .xpm, .png, .pgm, .ppm, .pam, .pnm.
ImageFormat formatOf(const std::string &path);

// The format of a name as --to gives it (xpm, png, pgm, ppm, pam, pnm).
ImageFormat formatNamed(const std::string &name);

// The sentence for an output whose name ends in no known extension.
std::string unknownFormatSentence(const std::string &path);

// What an input holds, from its content alone: Png for the PNG signature, Pnm for "P"
// and a digit 1 to 7 (the PNM reader reads P5, P6 and P7 and names the others), Xpm
// when the filter's probe accepts the file (info then holds its answer), else Unknown
// with message naming displayName and the formats that are read, or the cause when the
// file could not be opened or read (opened false).
struct InputFormat {
    ImageFormat format = ImageFormat::Unknown;
    FileInfo info{};
    bool opened = false;
    std::string message;
};
InputFormat identifyInput(const Filter &filter, const std::string &path, const std::string &displayName);

}  // namespace xpmtool
