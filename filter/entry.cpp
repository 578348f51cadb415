// entry.cpp: the exported entry points fltInfo, fltLoad, fltSave, fltInfoWith,
// fltLoadWith, fltSaveWith, fltVersion and DllMain: the null guards, the options record's check and
// answer, and the one place where an escaping exception becomes a status code.
#include <xpmfilter/layout_check.h>
#include <xpmfilter/xpmfilter.h>

#include "reader/loader.h"
#include "reader/probe.h"
#include "reader/reading.h"
#include "writer/saver.h"
#include "writer/standard_saver.h"

using xpmfilter::Reading;
using xpmfilter::xpmAcceptOptions;
using xpmfilter::xpmInfo;
using xpmfilter::xpmRead;
using xpmfilter::xpmReportOptions;
using xpmfilter::xpmWrite;
using xpmfilter::xpmWriteWith;

extern "C" {

FLT_EXPORT StatusCode FLT_CALL fltInfo(InfoRequest *request) {
    if (request == nullptr) return FLT_INVALID_PARAMETER;
    return xpmInfo(request);
}

FLT_EXPORT StatusCode FLT_CALL fltLoad(LoadRequest *request) {
    if (request == nullptr) return FLT_INVALID_PARAMETER;
    // An exception must not cross the C interface into a host that may not be C++, so whatever is
    // thrown while reading ends here as FLT_FAILURE.
    try {
        return xpmRead(request);
    } catch (...) {
        return FLT_FAILURE;
    }
}

// The host's row callbacks run inside this call too, so one that throws ends the save with
// FLT_FAILURE instead of unwinding into the caller.
FLT_EXPORT StatusCode FLT_CALL fltSave(SaveRequest *request) {
    if (request == nullptr) return FLT_INVALID_PARAMETER;
    try {
        return xpmWrite(request);
    } catch (...) {
        return FLT_FAILURE;
    }
}

FLT_EXPORT StatusCode FLT_CALL fltInfoWith(InfoRequest *request, XpmReadOptions *options) {
    Reading read;
    // The order matters: both null tests come before *options is read. A record that is not
    // accepted returns at once, without passing through xpmReportOptions.
    if (request == nullptr || options == nullptr || !xpmAcceptOptions(*options, &read)) return FLT_INVALID_PARAMETER;
    const StatusCode status = xpmInfo(request, read);
    xpmReportOptions(read, status, options);
    return status;
}

FLT_EXPORT StatusCode FLT_CALL fltLoadWith(LoadRequest *request, XpmReadOptions *options) {
    Reading read;
    if (request == nullptr || options == nullptr || !xpmAcceptOptions(*options, &read)) return FLT_INVALID_PARAMETER;
    // The status and the reading are declared outside the try block, so that after an exception
    // the options are still answered, with FLT_FAILURE and whatever the reading held by then.
    StatusCode status;
    try {
        status = xpmRead(request, read);
    } catch (...) {
        status = FLT_FAILURE;
    }
    xpmReportOptions(read, status, options);
    return status;
}

// Unlike the two reading calls, this one has no accept and report steps around it: the options go
// to xpmWriteWith as they came, and only null is refused here.
FLT_EXPORT StatusCode FLT_CALL fltSaveWith(SaveRequest *request, XpmWriteOptions *options) {
    if (request == nullptr || options == nullptr) return FLT_INVALID_PARAMETER;
    try {
        return xpmWriteWith(request, options);
    } catch (...) {
        return FLT_FAILURE;
    }
}

// The version this library was built with, which a host can compare with the FLT_VERSION of the
// header it was compiled against.
FLT_EXPORT uint32_t FLT_CALL fltVersion(void) { return FLT_VERSION; }

#if defined(_WIN32)
// Windows calls this when the library is loaded; a return of 0 at process attach would make the
// load fail.
FLT_EXPORT int32_t __stdcall DllMain(void *, uint32_t, void *) { return 1; }
#else
// Other systems' loaders do not call DllMain, so here it is an ordinary export that answers 1 for
// any arguments.
FLT_EXPORT int32_t FLT_CALL DllMain(uint32_t, uint32_t, uint32_t) { return 1; }
#endif

}  // extern "C"
