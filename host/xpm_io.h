// xpm_io.h: XPM files through the filter: probing with fltInfo (and, with the host's
// bitmap, loading with fltLoad and saving with fltSave).
#pragma once

#include "filter/xpmfilter.h"
#include "host/filter_loader.h"

#include <string>

namespace xpmtool {

// How a probe ended: the file could not be opened, or it is XPM (info filled) or not;
// message is the sentence to print when it is not XPM.
struct ProbeResult {
    bool opened = false;
    bool isXpm = false;
    FileInfo info{};
    std::string message;
};

// Opens path through the kernel, asks the filter's fltInfo about it and closes it.
ProbeResult probeXpm(const Filter &filter, const std::string &path);

// "path: cannot open: <cause>" for a file the kernel could not open for reading.
std::string cannotOpenSentence(const std::string &path);

}  // namespace xpmtool
