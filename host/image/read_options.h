// read_options.h: what a reader of an input is asked besides the file: the pixel limit,
// the dialect an XPM file is read in, and the rules for transparency.
#pragma once

#include "host/image/filter_loader.h"
#include "host/image/pixel_limit.h"

#include <cstdint>

namespace xpmtool {

// What a reader is asked besides the file.
struct ReadOptions {
    // An image of more pixels is refused once its header is read.
    uint64_t maxPixels = kDefaultMaxPixels;
    Dialect dialect = Dialect::x11;
    // An XPM file's None pixels stay opaque, in the None color, instead of transparent.
    bool opaque = false;
    // The image is bound for an XPM file: fully transparent pixels get a None entry
    // where a palette can hold them (bitmapFromRgba).
    bool noneForTransparent = false;
};

}  // namespace xpmtool
