// read_options.h: what a reader of an input is asked besides the file: the pixel limit,
// the dialect an XPM file is read in, the rules for transparency and where its details
// go; and what a writer is given besides the pixels.
#pragma once

#include "host/image/filter_loader.h"
#include "host/image/pixel_limit.h"

#include <cstdint>

namespace xpmtool {

struct XpmDetails;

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
    // Where an XPM file's details go (codes, key texts, hotspot, comments, name,
    // extensions, the colors X11 does not know), when the filter hands them over; null:
    // not asked for.
    XpmDetails *details = nullptr;
    // --strict: colors that X11 does not know fail the read instead of a warning.
    bool strict = false;
};

// How an image is written besides its pixels.
struct WriteOptions {
    // What the input held, for an XPM output (null: nothing but pixels).
    const XpmDetails *details = nullptr;
    // The color lines of details are written too (false once the palette was made anew).
    bool keepColorLines = true;
    // The contract's writer, fltSave (--direct, or a filter without fltSaveWith),
    // instead of a standard file of the image's own colors.
    bool contractWriter = false;
};

}  // namespace xpmtool
