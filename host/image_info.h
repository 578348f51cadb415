// image_info.h: what info reports of one input: its format from its content (XPM through
// the filter's probe, PNG and PNM by their headers), its size and depth, or why it is
// not read.
#pragma once

#include "host/filter_loader.h"

#include <cstdint>
#include <string>

namespace xpmtool {

struct InputInfo {
    bool ok = false;
    bool opened = false;  // false: the file could not be opened or read at all
    const char *format = "";  // "XPM", "PNG", "PGM", "PPM" or "PAM"
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;  // XPM: what the filter needs to hand it over; else the file's own
    uint64_t imageSize = 0;     // bytes of its rows at bitsPerPixel, each padded to 4 bytes
    std::string message;        // when not ok: the sentence naming displayName and the cause
};

// Reads what the header of path tells, refusing an image of more than maxPixels pixels
// as convert does.
InputInfo describeInput(const Filter &filter, const std::string &path, const std::string &displayName,
                        uint64_t maxPixels);

}  // namespace xpmtool
