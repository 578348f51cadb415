// xpm_io.h: XPM files through the filter: probing with fltInfo, loading into the host's
// bitmap with fltLoad and saving it with fltSave.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "host/bitmap.h"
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

// Opens path through the kernel, asks the filter's fltInfo about it and closes it; the
// message names displayName.
ProbeResult probeXpm(const Filter &filter, const std::string &path, const std::string &displayName);
inline ProbeResult probeXpm(const Filter &filter, const std::string &path) {
    return probeXpm(filter, path, path);
}

// "<displayName>: cannot open: <cause>" for a path the kernel could not open for reading.
std::string cannotOpenSentence(const std::string &path, const std::string &displayName);

// Loads path through fltLoad into the bitmap, sized by the probe's info; an image of
// more than maxPixels pixels is refused before the bitmap is allocated. Returns "" or a
// sentence naming displayName and the cause.
std::string loadXpm(const Filter &filter, const std::string &path, const std::string &displayName,
                    const FileInfo &info, uint64_t maxPixels, HostBitmap &bitmap);
// The same, with a probe of its own first and the default limit.
std::string loadXpm(const Filter &filter, const std::string &path, HostBitmap &bitmap);

// Saves the bitmap through fltSave into path; returns "" or a sentence that names
// displayName (the target, when path is a temporary file beside it).
std::string saveXpm(const Filter &filter, HostBitmap &bitmap, const std::string &path,
                    const std::string &displayName);

}  // namespace xpmtool
