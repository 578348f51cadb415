// filter_loader.h: loads the filter library at run time (dlopen) and resolves its
// three operations and the two that read with options, as a real host does.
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

// An open filter library; closed with dlclose when it goes. The operations may be
// called from several threads at once, each call on a file and bitmap of its own.
class Filter {
public:
    Filter() = default;
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;
    Filter(Filter &&other) noexcept;
    Filter &operator=(Filter &&other) noexcept;
    ~Filter();

    // Opens the library at path; a failure names the library and the cause. The three
    // operations are required, fltInfoWith and fltLoadWith are taken when it has them.
    Failure open(const std::string &path);

    // Whether the library reads as X11 does: it exports fltInfoWith and fltLoadWith.
    bool readsX11() const noexcept { return infoWith != nullptr && loadWith != nullptr; }

    InfoFn info = nullptr;
    LoadFn load = nullptr;
    SaveFn save = nullptr;
    InfoWithFn infoWith = nullptr;  // null in a library older than X11 reading
    LoadWithFn loadWith = nullptr;

private:
    void *handle_ = nullptr;
};

// The filter that the tool uses when no --filter is given: libxpmfilter.so beside the
// executable (the build tree), else in the installation's library directory.
std::string defaultFilterPath();

}  // namespace xpmtool
