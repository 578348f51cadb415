// filter_loader.h: loads the filter library at run time (dlopen) and resolves its
// three operations, the two that read with options and the writer of standard files,
// as a real host does.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "host/message.h"

#include <string>

namespace xpmtool {

using InfoFn = StatusCode(FLT_CALL *)(InfoRequest *);
using LoadFn = StatusCode(FLT_CALL *)(LoadRequest *);
using SaveFn = StatusCode(FLT_CALL *)(SaveRequest *);
using InfoWithFn = StatusCode(FLT_CALL *)(InfoRequest *, XpmReadOptions *);
using LoadWithFn = StatusCode(FLT_CALL *)(LoadRequest *, XpmReadOptions *);
using SaveWithFn = StatusCode(FLT_CALL *)(SaveRequest *, XpmWriteOptions *);

// The dialect of XPM a file is read in: X11's, as X11's own XPM reader reads it
// (fltInfoWith and fltLoadWith with FLT_READ_X11: X11's color names, standard files of
// more than 256 colors in 32 bits, None marked in the palette), or the contract's, as
// every host of the filter gets the file through fltInfo and fltLoad (--filter-rules:
// the color 178, 192, 220 is the only sign of None; the load goes through fltLoadWith
// without FLT_READ_X11 where the filter has it, which reads the same and refuses a file
// changed since its probe).
enum class Dialect { x11, contract };

// An open filter library; closed with dlclose when it goes. The operations may be
// called from several threads at once, each call on a file and bitmap of its own.
class Filter {
public:
    Filter() = default;
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;
    ~Filter();

    // Opens the library at path; a failure names the library and the cause. The three
    // operations are required, fltInfoWith, fltLoadWith and fltSaveWith are taken when
    // it has them.
    Failure open(const std::string &path);

    // The dialect the library reads a file in when asked for one: X11's only where it
    // exports fltInfoWith and fltLoadWith (a library older than X11 reading lacks them),
    // else the contract's.
    Dialect dialectFor(Dialect asked) const noexcept {
        return asked == Dialect::x11 && infoWith != nullptr && loadWith != nullptr ? Dialect::x11 : Dialect::contract;
    }
    // Whether its calls with options take limits and name a failure's fault and place:
    // version 1.1 and later.
    bool namesFaults() const noexcept {
        return infoWith != nullptr && loadWith != nullptr && version >= FLT_VERSION_PACK(1, 1, 0);
    }

    InfoFn info = nullptr;
    LoadFn load = nullptr;
    SaveFn save = nullptr;
    InfoWithFn infoWith = nullptr;  // null in a library older than X11 reading
    LoadWithFn loadWith = nullptr;
    SaveWithFn saveWith = nullptr;  // null in a library older than 1.1: no standard files
    uint32_t version = 0;           // fltVersion's answer; 0 for a library without it

private:
    void *handle_ = nullptr;
};

// The filter that the tool uses when no --filter is given: libxpmfilter.so beside the
// executable (the build tree), else in the installation's library directory.
std::string defaultFilterPath();

}  // namespace xpmtool
