// file_info.h: fltInfo and fltInfoWith on an open handle, and the seven FileInfo fields
// they write, for the checks that they write nothing else. Header-only and free of
// GoogleTest, so the fuzz targets share it.
#pragma once

#include <xpmfilter/xpmfilter.h>

namespace testsupport {

// base with the seven fields fltInfo writes taken from written: equal to written exactly
// when fltInfo left every other byte of base as it was.
inline FileInfo withInfoFields(FileInfo base, const FileInfo &written) {
    base.format = written.format;
    base.width = written.width;
    base.height = written.height;
    base.bitsPerPixel = written.bitsPerPixel;
    base.imageSize = written.imageSize;
    base.hostField100 = written.hostField100;
    base.hostField104 = written.hostField104;
    return base;
}

// entry (fltInfo, or the same entry point taken from the loaded library) on an open
// handle, with a request that names only the handle and info.
inline StatusCode infoOnHandle(int32_t handle, FileInfo &info, decltype(&fltInfo) entry = fltInfo) {
    InfoRequest request{};
    request.fileHandle = handle;
    request.fileInfo = &info;
    return entry(&request);
}

// fltInfoWith with options (fltInfo when options is null) on an open handle, with a
// request that names only the handle and info.
inline StatusCode infoWithOnHandle(int32_t handle, FileInfo &info, XpmReadOptions *options) {
    InfoRequest request{};
    request.fileHandle = handle;
    request.fileInfo = &info;
    return options != nullptr ? fltInfoWith(&request, options) : fltInfo(&request);
}

}  // namespace testsupport
