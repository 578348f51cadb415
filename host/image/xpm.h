// xpm.h: XPM files through the filter (its probe and loader in either reading with the
// file's details, fltSave and fltSaveWith, into and out of the host's bitmap), and the
// words for its status codes and results.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "host/image/bitmap.h"
#include "host/image/filter_loader.h"
#include "host/image/pixel_limit.h"
#include "host/image/read_options.h"
#include "host/image/xpm_details.h"
#include "host/named_file.h"
#include "host/message.h"

#include <string>
#include <vector>

namespace xpmtool {

enum class Operation { Info, Load, Save };

// The error for a status of an operation on file, e.g. "icon.xpm: corrupt data: a pixel
// code no color line defines, or the file ends early".
Message statusError(Operation op, StatusCode status, const std::string &file);

// The codes of the color lines none of whose color keys (c, m, g4, g) holds a value: an
// X server gives them no color (an s key alone names none), and X11 reading paints them red.
std::vector<std::string> colorlessCodes(const XpmDetails &details);

// The refusal of a values string with a negative width or height, which the loader
// does not read.
Message negativeSizeError(const std::string &file);

// How a probe ended: the file could not be opened (failure set, opened false), or it is
// XPM (info filled) or not (failure set).
struct ProbeResult {
    bool opened = false;
    FileInfo info{};
    Failure failure;
    bool faultNamed = false;  // the failure names the fault of an XPM file and its place
    bool isXpm() const noexcept { return opened && !failure; }
};

// Opens the file through the kernel, asks the filter's probe about it in the dialect
// the filter gives for the one asked (fltInfoWith for X11's, and for the contract's
// where the filter names faults, else fltInfo) and closes it; a failure names the file.
// A filter that names faults refuses an image of more than maxPixels pixels there, and
// names the place of a fault behind the opening comment.
ProbeResult probeXpm(const Filter &filter, const NamedFile &file, Dialect dialect,
                     uint64_t maxPixels = kDefaultMaxPixels);

// Loads the file into the bitmap, sized by the probe's info, in the dialect the filter
// gives for options.dialect; an image of more than
// options.maxPixels pixels is refused before the bitmap is allocated, and None becomes
// transparent unless options.opaque. A file with colors that X11 does not know gets a
// warning that names them (a failure with options.strict). A failure names the file,
// and where the filter names faults, the place of the file's fault ("icon.xpm:63:3:
// row 12 has 7 of 8 pixels").
Failure loadXpm(const Filter &filter, const NamedFile &file, const FileInfo &info, const ReadOptions &options,
                HostBitmap &bitmap, std::vector<Message> &warnings);

// Saves the bitmap into the file: through fltSaveWith where the filter has it, as a
// standard file of the image's own colors with the details of options (a part the
// filter refuses is left out, with a warning into warnings when given); through fltSave
// with options.contractWriter, or where the filter lacks fltSaveWith. A failure names the
// file (the target, when its path is a temporary file beside it).
Failure saveXpm(const Filter &filter, HostBitmap &bitmap, const NamedFile &file, const WriteOptions &options = {},
                std::vector<Message> *warnings = nullptr);

}  // namespace xpmtool
