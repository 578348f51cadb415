// ours.h: the filter as a host drives it: fltInfo on a host's open file, fltLoad into
// a host bitmap, fltSave and fltSaveWith from one.
#pragma once

#include "bench/workloads.h"
#include <xpmfilter/xpmfilter.h>

#include <string>
#include <vector>

namespace bench {

// The entry points that a probe and a load call: the linked filter's, or those of
// another build of it (loadFilter), timed beside it in the same run.
struct FilterCalls {
    StatusCode(FLT_CALL *info)(InfoRequest *) = fltInfo;
    StatusCode(FLT_CALL *load)(LoadRequest *) = fltLoad;
};
// Loads another build of the filter library from path, beside the linked one; it
// shares the program's kernel. Throws when the library or an entry point is missing.
FilterCalls loadFilter(const std::string &path);
// The linked filter in X11 reading: fltInfoWith and fltLoadWith with FLT_READ_X11.
FilterCalls x11Reading();
// The same with FLT_READ_DETAILS on the load, to a callback that adds up the bytes of
// every text it is given, as a host that keeps them would read them.
FilterCalls x11WithDetails();

// A file name as the kernel takes it (the scratch paths are plain ASCII).
std::u16string kernelName(const std::string &path);

// The host side of a load: the bitmap and the pixels that rowCallback copies out.
struct LoadTarget {
    explicit LoadTarget(const Image &geometry);
    BitmapDesc bitmap{};
    std::vector<uint8_t> pixels;
    size_t rowBytes = 0;
    int32_t rowsDelivered = 0;
};

// A host's probe: krnOpen, fltInfo on the handle, krnClose; fltInfo's status, or -14
// when the file does not open.
int32_t ourProbe(const std::u16string &name, FileInfo &info, const FilterCalls &filter = {});
// The empty string when the probe reported the image's size and an 8-bit palette.
std::string compareProbe(const FileInfo &info, const Image &expected);

// fltLoad's status.
int32_t ourLoad(const std::u16string &name, LoadTarget &target, const FilterCalls &filter = {});
// The empty string when the load delivered the pixels of `expected`, mapped through the
// palette it handed over (palette images) or byte for byte (direct color).
std::string compareOurs(const LoadTarget &target, const Image &expected);

// The host side of a save: a bitmap over the image's pixels.
class SaveSource {
public:
    explicit SaveSource(const Image &image);
    // fltSave's status.
    int32_t save(const std::u16string &name);
    // fltSaveWith's status, with a record that gives no detail: the image as a standard
    // file of its own colors.
    int32_t saveWith(const std::u16string &name);

private:
    // fltSaveWith with options, fltSave when it is null.
    int32_t run(const std::u16string &name, XpmWriteOptions *options);

    const Image &image_;
    BitmapDesc bitmap_{};
    std::vector<uint8_t> rowBuffer_;
};

}  // namespace bench
