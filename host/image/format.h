// format.h: the image formats and the one dispatch on them: an input identified by its
// content, then probed or read; an output named by its extension or --to, then written.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "host/image/bitmap.h"
#include "host/image/filter_loader.h"
#include "host/image/read_options.h"
#include "host/named_file.h"
#include "host/fd_io.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xpmtool {

// The formats an output is written in, and the families an input is identified as
// (Xpm, Png, Pnm).
enum class ImageFormat { Unknown, Xpm, Png, Pgm, Ppm, Pam, Pnm };

// The format named by a path's extension (any case), among the formats a codec writes.
ImageFormat formatOf(const std::string &path);

// The format of a name as --to gives it (an extension without its dot).
ImageFormat formatNamed(const std::string &name);

// The extensions of the formats that are written, in the table's order ("xpm", "png", ...).
std::vector<std::string> outputFormatNames();

// The error for an output whose name ends in no extension of a format that is written.
Message unknownOutputFormat(const std::string &path);

struct Codec;

// An input as its content identifies it: by a codec's sniff of its first bytes, read
// from the descriptor that its codec then reads on; else XPM when the filter's probe
// accepts the file in the dialect asked for (xpmInfo then holds its answer).
struct Input {
    NamedFile file;
    const Codec *codec = nullptr;
    Fd fd;                            // the file as it was opened to be sniffed
    std::vector<unsigned char> head;  // its first bytes, read from fd
    FileInfo xpmInfo{};
    bool opened = false;  // false: the file could not be opened or read at all
};

// Identifies file into a fresh input, an XPM file in dialect (of at most maxPixels
// pixels, where the filter takes limits); a failure names the file and the formats that
// are read, the place of an XPM file's fault that the filter names, or the cause when
// the file could not be opened or read.
Failure identifyInput(const Filter &filter, const NamedFile &file, Dialect dialect, Input &input,
                      uint64_t maxPixels = kDefaultMaxPixels);

// What the header of a file tells (an XPM file's as the filter's probe reports it in
// the dialect asked for), or why it is not read.
struct Description {
    ImageHeader header;
    Failure failure;
    bool opened = false;  // false: the file could not be opened or read at all
};

// Describes file from its header, as readImage would read it with options; an image of
// more than options.maxPixels pixels is refused, as a read refuses it.
Description describeImage(const Filter &filter, const NamedFile &file, const ReadOptions &options);

// Reads file into the bitmap by its content (bitmapFromRgba for the formats read as
// RGBA); what a reader warns of about a file it read goes into warnings. When rgba is
// given, it gets those RGBA pixels too (empty for XPM), for a palette to be made of them.
Failure readImage(const Filter &filter, const NamedFile &file, const ReadOptions &options, HostBitmap &bitmap,
                  std::vector<Message> &warnings, std::vector<uint8_t> *rgba = nullptr);

// Writes the bitmap into file in format, with what options give besides its pixels; what
// the output could not keep goes into warnings, when given. A format no codec writes
// fails ("no codec").
Failure writeImage(const Filter &filter, ImageFormat format, const NamedFile &file, HostBitmap &bitmap,
                   const WriteOptions &options = {}, std::vector<Message> *warnings = nullptr);

}  // namespace xpmtool
