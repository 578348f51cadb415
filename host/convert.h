// convert.h: the convert command for one file: the input's format from its content, the
// output's from its name or --to; "-" for standard input and standard output.
#pragma once

#include "host/image/alpha.h"
#include "host/image/filter_loader.h"
#include "host/image/format.h"
#include "host/image/pixel_limit.h"
#include "host/message.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xpmtool {

// Settings of one conversion.
struct ConvertOptions {
    // Above 0: an input of more colors than this (or deeper than 8 bits) is reduced to
    // an 8-bit palette image of at most this many colors (2 to 256, the None entry of
    // transparent pixels among them) through libimagequant.
    int colors = 0;
    // To XPM: the image in the contract's writer (fltSave), an image of more than 8 bits
    // in its direct-color layout, instead of a standard file of the image's own colors.
    bool direct = false;
    // How an XPM input is read: as X11 reads it, or by the filter's rules (--filter-rules).
    Dialect dialect = Dialect::x11;
    // Keeps the None pixels of an XPM input opaque, in the None color, instead of
    // transparent in an output with alpha.
    bool opaque = false;
    // The output's format (from --to, or from the output's extension): never Unknown.
    ImageFormat outputFormat = ImageFormat::Unknown;
    // An input of more pixels is refused once its header is read (--max-pixels).
    uint64_t maxPixels = kDefaultMaxPixels;
    // Above 0: the threads of a color reduction (--threads); 0 leaves the quantizer's
    // default, every core (a batch makes it 1 for each worker).
    int threads = 0;
    // To XPM: the hotspot the input had (Keep), none (--hotspot none), or hotspotX,
    // hotspotY (--hotspot X,Y).
    enum class Hotspot { Keep, None, Set } hotspot = Hotspot::Keep;
    int32_t hotspotX = 0, hotspotY = 0;
    // To XPM: the array name (--name), else the input's, else one made of OUT's name.
    std::string arrayName;
    // --background and --alpha-threshold: translucent pixels flattened, then each pixel
    // opaque or transparent, before anything else is done with the image.
    AlphaRules alpha;
    // A color reduction without dithering (--no-dither).
    bool dither = true;
    // Above 1: the image enlarged so many times, nearest neighbour (--scale), its
    // hotspot with it; maxPixels bounds the enlarged image.
    int scale = 1;
    // --strict: colors that X11 does not know, and any change of pixels (a reduction of
    // the colors, translucency made opaque or transparent, the None color moved), fail
    // the conversion instead of a warning or a note, before anything is written.
    bool strict = false;
};

struct ConvertResult {
    Failure failure;                // why out was not written
    std::vector<Message> warnings;  // notes and warnings about the input as it was read
                                    // and about a written file
};

// Reads in and writes out ("-": standard input, standard output; both pass through a
// private temporary folder that is removed on every way out). The output is written
// atomically: into a temporary file beside it, renamed over it only when the whole
// image was written, so a failed conversion leaves an existing out as it was; standard
// output, a device or a pipe gets nothing unless the whole image was written. A
// symbolic link out is written through (output_file.h); a signal removes what the
// conversion made (cleanup.h).
ConvertResult convertFile(const Filter &filter, const std::string &in, const std::string &out,
                          const ConvertOptions &options);

// convert IN OUT: prints the notes (unless quiet), the warnings and the failure on
// standard error; 0 when OUT was written, else 1.
int runConvert(const Filter &filter, const std::string &in, const std::string &out, const ConvertOptions &options,
               bool quiet);

}  // namespace xpmtool
