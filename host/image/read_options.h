// read_options.h: what a reader of an input is asked besides the file: the pixel limit,
// how an XPM file is read, and the rules for transparency.
#pragma once

#include "host/image/pixel_limit.h"

#include <cstdint>

namespace xpmtool {

// How an XPM file is read.
enum class XpmReading {
    // As X11 reads it (fltInfoWith and fltLoadWith with FLT_READ_X11): X11's color
    // names, standard files of more than 256 colors in 32 bits, None marked in the
    // palette. A filter without those exports reads by its rules instead.
    X11,
    // By the filter's rules, exactly as every host of it gets the file through fltInfo
    // and fltLoad (the load through fltLoadWith without FLT_READ_X11 where the filter
    // has it, which reads the same and refuses a file changed since its probe): the
    // color 178, 192, 220 is the only sign of None.
    FilterRules,
};

// What a reader is asked besides the file.
struct ReadOptions {
    // An image of more pixels is refused once its header is read.
    uint64_t maxPixels = kDefaultMaxPixels;
    XpmReading xpmReading = XpmReading::X11;
    // An XPM file's None pixels stay opaque, in the None color, instead of transparent.
    bool opaque = false;
    // The image is bound for an XPM file: fully transparent pixels get a None entry
    // where a palette can hold them (bitmapFromRgba).
    bool noneForTransparent = false;
};

}  // namespace xpmtool
