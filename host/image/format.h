// format.h: the image formats and the one dispatch on them: an input identified by its
// content, then probed or read; an output named by its extension or --to, then written.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "host/image/bitmap.h"
#include "host/image/filter_loader.h"
#include "host/image/read_options.h"
#include "host/sys/fd_io.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xpmtool {

enum class ImageFormat { Unknown, Xpm, Png, Pgm, Ppm, Pam, Pnm };

// The format named by a path's extension (any case): .xpm, .png, .pgm, .ppm, .pam, .pnm.
ImageFormat formatOf(const std::string &path);

// The format of a name as --to gives it (xpm, png, pgm, ppm, pam, pnm).
ImageFormat formatNamed(const std::string &name);

// The error for an output whose name ends in no known extension.
Error unknownOutputFormat(const std::string &path);

// An input as its content identifies it: Png for the PNG signature, Pnm for "P" and a
// digit 1 to 7, Xpm when the filter's probe accepts the file in the reading asked for
// (xpmInfo then holds its answer).
struct Input {
    std::string path;  // the file that is read
    std::string name;  // the name its errors give it
    ImageFormat format = ImageFormat::Unknown;
    FileInfo xpmInfo{};
    bool opened = false;  // false: the file could not be opened or read at all
};

// Identifies the file at path, an XPM file in reading; a failure names name and the
// formats that are read, or the cause when the file could not be opened or read.
Failure identifyInput(const Filter &filter, const std::string &path, const std::string &name, XpmReading reading,
                      Input &input);

// What the header of a file tells (an XPM file's as the filter's probe reports it in
// the reading asked for), or why it is not read.
struct Description {
    ImageHeader header;
    Failure failure;
    bool opened = false;  // false: the file could not be opened or read at all
};

// Describes the file at path from its header, as readImage would read it with options;
// an image of more than options.maxPixels pixels is refused, as a read refuses it.
Description describeImage(const Filter &filter, const std::string &path, const std::string &name,
                          const ReadOptions &options);

// Reads the file at path into the bitmap by its content (bitmapFromRgba for the formats
// read as RGBA); what a reader warns of about a file it read goes into warnings. When
// rgba is given, it gets those RGBA pixels too (empty for XPM), for a palette to be
// made of them.
Failure readImage(const Filter &filter, const std::string &path, const std::string &name, const ReadOptions &options,
                  HostBitmap &bitmap, std::vector<Error> &warnings, std::vector<uint8_t> *rgba = nullptr);

// Writes the bitmap into path in format (not Unknown); a failure names name.
Failure writeImage(const Filter &filter, ImageFormat format, const std::string &path, const std::string &name,
                   HostBitmap &bitmap);

}  // namespace xpmtool
