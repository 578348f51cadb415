// read_input.h: one input read into the host's bitmap by its content: XPM through the
// filter, PNG and binary PNM through the host's codecs, each within the pixel limit.
#pragma once

#include "host/bitmap.h"
#include "host/convert.h"
#include "host/filter_loader.h"
#include "host/image_format.h"

#include <string>

namespace xpmtool {

// Reads the file at path (named name in messages) into the bitmap, refusing an image of
// more than options.maxPixels pixels once its header is read. An XPM file's None color
// becomes transparent unless options.opaque; an image with fully transparent pixels
// bound for XPM (to) gets a None entry for them when it can (bitmapFromRgba). Returns ""
// or a sentence naming name and the cause.
std::string readInput(const Filter &filter, const std::string &path, const std::string &name,
                      const ConvertOptions &options, ImageFormat to, HostBitmap &bitmap);

}  // namespace xpmtool
