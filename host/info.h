// info.h: the info command: the format, size and depth of each file from its header,
// as a line of text or of JSON.
#pragma once

#include "host/image/filter_loader.h"
#include "host/image/pixel_limit.h"
#include "host/image/read_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xpmtool {

struct InfoOptions {
    std::vector<std::string> files;  // "-" is standard input
    bool json = false;
    uint64_t maxPixels = kDefaultMaxPixels;
    // How an XPM file is probed: as X11 reads it, or by the filter's rules (--filter-rules).
    Dialect dialect = Dialect::x11;
    // --strict: an XPM file of colors that X11 does not know fails, as convert's does.
    bool strict = false;
};

// Prints one line per file: as text on standard output, or, for a file that could not
// be opened at all, its error on standard error; with json, one JSON object on standard
// output. Returns 0 when every file was read, 1 otherwise.
int runInfo(const Filter &filter, const InfoOptions &options);

}  // namespace xpmtool
