// ours.cpp: the benchmark's host for the filter: request records and the row callbacks
// that copy rows in and out of host memory.
#include "bench/ours.h"

#include <xpmfilter/imgkernel.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace bench {

// FilterCalls starts out holding the linked filter's entry points, and both are overwritten with
// what dlsym finds. A missing symbol therefore shows up as null and throws, instead of quietly
// timing the linked filter a second time.
FilterCalls loadFilter(const std::string &path) {
    // A path of its own loads a second copy, even under the linked one's SONAME; its
    // kernel dependency is the program's, already loaded. It stays loaded to the end.
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror describes the latest dl failure, so it is read here before any other dl call is
    // made.
    if (library == nullptr) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
    FilterCalls calls;
    calls.info = reinterpret_cast<decltype(calls.info)>(dlsym(library, "fltInfo"));
    calls.load = reinterpret_cast<decltype(calls.load)>(dlsym(library, "fltLoad"));
    if (calls.info == nullptr || calls.load == nullptr) throw std::runtime_error(path + " lacks fltInfo or fltLoad");
    // If the loader resolved path to the library already in the process, dlsym returns the very
    // address the program is linked to. The comparison would then time one build against itself,
    // so this is an error.
    if (calls.load == &fltLoad) throw std::runtime_error(path + " is the linked filter itself");
    return calls;
}

namespace {

// Value initialization zeroes every field that is not set here, and size tells the filter how
// large a record the caller was built with.
XpmReadOptions x11Options() {
    XpmReadOptions options{};
    options.size = sizeof options;
    options.flags = FLT_READ_X11;
    return options;
}

// These wrappers have the plain entry points' signatures, so FilterCalls can hold them and
// ourProbe and ourLoad need not know about options.
StatusCode FLT_CALL x11Info(InfoRequest *request) {
    XpmReadOptions options = x11Options();
    return fltInfoWith(request, &options);
}

StatusCode FLT_CALL x11Load(LoadRequest *request) {
    XpmReadOptions options = x11Options();
    return fltLoadWith(request, &options);
}

// The details' bytes, added up so that no call is optimized away.
uint64_t detailBytes = 0;

// Adds the lengths and the first byte of the text to the total. The text is touched only when its
// length is above zero, so an empty one is not dereferenced.
int32_t FLT_CALL takeDetail(void *, const XpmDetail *detail) {
    uint64_t sum = detail->textLength;
    for (int k = 0; k < FLT_KEY_COUNT; ++k) sum += detail->keyLengths[k];
    if (detail->textLength > 0) sum += static_cast<unsigned char>(detail->text[0]);
    detailBytes += sum;
    return FLT_SUCCESS;
}

// The options live on this stack frame, which lasts for the whole fltLoadWith call and so for each
// takeDetail call made during it.
StatusCode FLT_CALL x11DetailsLoad(LoadRequest *request) {
    XpmReadOptions options = x11Options();
    options.flags |= FLT_READ_DETAILS;
    options.details = takeDetail;
    return fltLoadWith(request, &options);
}

}  // namespace

FilterCalls x11Reading() { return FilterCalls{x11Info, x11Load}; }
FilterCalls x11WithDetails() { return FilterCalls{x11Info, x11DetailsLoad}; }

// Widens each char to one UTF-16 unit without decoding, which is right for ASCII only: a UTF-8
// sequence of two bytes would become two wrong units.
std::u16string kernelName(const std::string &path) { return std::u16string(path.begin(), path.end()); }

namespace {

// The callbacks carry 32-bit host values only, so the current target is kept here.
LoadTarget *currentTarget = nullptr;
// Set by SaveSource::run for the length of one save and null outside it. Like currentTarget it is
// a plain global, so saves must not overlap or run on several threads.
const Image *currentSource = nullptr;
uint8_t *currentRowBuffer = nullptr;

// Rows are placed by index, so they may arrive in any order. Only the row's start is checked,
// which is enough because pixels holds whole rows: with 3 rows of 4 bytes, row 2 starts at 8 of 12
// and fits, while row 3 starts at 12 and is refused.
int32_t FLT_CALL copyRowOut(uint32_t, BitmapDesc *, const uint8_t *rowData, uint32_t, int32_t rowIndex, uint32_t,
                            uint32_t) {
    LoadTarget &t = *currentTarget;
    if (rowIndex < 0 || static_cast<size_t>(rowIndex) * t.rowBytes >= t.pixels.size()) return FLT_FAILURE;
    std::memcpy(t.pixels.data() + static_cast<size_t>(rowIndex) * t.rowBytes, rowData, t.rowBytes);
    ++t.rowsDelivered;
    return FLT_SUCCESS;
}

// Lends the filter the single row buffer that SaveSource owns; copyRowIn refills it for each row.
int32_t FLT_CALL beginRows(BitmapDesc *, uint32_t *, int32_t, uint32_t *, uint8_t **rowBuffer, uint32_t, uint32_t,
                           uint32_t, uint32_t *) {
    *rowBuffer = currentRowBuffer;
    return FLT_SUCCESS;
}

// Copies one row of the source image, by index, into the buffer that the filter passes back. An
// index outside the image makes the callback report failure.
int32_t FLT_CALL copyRowIn(BitmapDesc *, uint32_t, uint8_t *rowBuffer, int32_t rowIndex, uint32_t, uint32_t, uint32_t,
                           uint32_t, uint32_t) {
    const Image &image = *currentSource;
    size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.bytesPerPixel);
    if (rowIndex < 0 || rowIndex >= image.height) return FLT_FAILURE;
    std::memcpy(rowBuffer, image.pixels.data() + static_cast<size_t>(rowIndex) * rowBytes, rowBytes);
    return FLT_SUCCESS;
}

// Nothing to release: the row buffer belongs to SaveSource and is used again by its next save.
int32_t FLT_CALL endRows(BitmapDesc *, uint32_t *, uint32_t *, uint8_t **, uint32_t *) { return FLT_SUCCESS; }

}  // namespace

// Takes only the sizes from geometry, not its pixels; the buffer starts zeroed.
LoadTarget::LoadTarget(const Image &geometry)
    : pixels(geometry.pixels.size()),
      rowBytes(static_cast<size_t>(geometry.width) * static_cast<size_t>(geometry.bytesPerPixel)) {}

// The handle belongs to this function: it is closed whatever status the filter returns, and the
// filter's status is what the caller gets.
int32_t ourProbe(const std::u16string &name, FileInfo &info, const FilterCalls &filter) {
    int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (handle == -1) return FLT_OPEN_FAILED;
    InfoRequest request{};
    request.fileHandle = handle;
    request.fileInfo = &info;
    int32_t status = filter.info(&request);
    krnClose(handle);
    return status;
}

std::string compareProbe(const FileInfo &info, const Image &expected) {
    if (info.width != expected.width || info.height != expected.height) return "fltInfo reported another size";
    if (info.bitsPerPixel != uint32_t(8 * expected.bytesPerPixel)) return "fltInfo reported another depth";
    return {};
}

// copyRowOut finds its target through currentTarget, so the pointer is set before the call and
// cleared after it, and only one load may run at a time. The row count restarts at zero, but
// pixels and bitmap keep what an earlier load left in them.
int32_t ourLoad(const std::u16string &name, LoadTarget &target, const FilterCalls &filter) {
    LoadRequest request{};
    request.fileName = name.c_str();
    request.bitmap = &target.bitmap;
    request.rowCallback = copyRowOut;
    target.rowsDelivered = 0;
    currentTarget = &target;
    int32_t status = filter.load(&request);
    currentTarget = nullptr;
    return status;
}

std::string compareOurs(const LoadTarget &target, const Image &expected) {
    // Checked before the pixels: a reused target still holds the previous load's bytes, so a load
    // that delivered no rows could otherwise compare equal.
    if (target.rowsDelivered != expected.height) return "fltLoad delivered another number of rows";
    if (expected.bytesPerPixel > 1)
        return target.pixels == expected.pixels ? "" : "fltLoad delivered other pixel bytes";
    // Each index goes through the delivered palette, so the colors have to agree but their order
    // in the palette does not.
    for (uint64_t i = 0; i < expected.pixelCount(); ++i) {
        const PaletteEntry &e = target.bitmap.palette[target.pixels[i]];
        uint32_t got = packRgb(e.red, e.green, e.blue);
        if (got != expected.rgb(i)) {
            char text[96];
            std::snprintf(text, sizeof text, "fltLoad: pixel %llu is %06x, expected %06x",
                          static_cast<unsigned long long>(i), got, expected.rgb(i));
            return text;
        }
    }
    return {};
}

// Keeps a reference to image, which must outlive this object. The palette is copied into the
// bitmap, so image.palette may have no more entries than the bitmap has room for.
SaveSource::SaveSource(const Image &image)
    : image_(image), rowBuffer_(static_cast<size_t>(image.width) * static_cast<size_t>(image.bytesPerPixel)) {
    bitmap_.width = static_cast<uint32_t>(image.width);
    bitmap_.height = image.height;
    bitmap_.bitsPerPixel = 8 * image.bytesPerPixel;
    bitmap_.colorCount = static_cast<uint32_t>(image.palette.size());
    bitmap_.rowOrder = 1;
    for (size_t k = 0; k < image.palette.size(); ++k) {
        uint32_t c = image.palette[k];
        // A packed color has red in its low byte, and the entry is filled from the high byte down:
        // 0x0087FF gives 0, 0x87, 0xFF and a zero.
        bitmap_.palette[k] = PaletteEntry{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0};
    }
}

int32_t SaveSource::save(const std::u16string &name) { return run(name, nullptr); }

int32_t SaveSource::saveWith(const std::u16string &name) {
    XpmWriteOptions options{};
    options.size = sizeof options;
    return run(name, &options);
}

// Publishes the image and the row buffer to the callbacks for this one call, then clears both.
int32_t SaveSource::run(const std::u16string &name, XpmWriteOptions *options) {
    SaveRequest request{};
    request.fileName = name.c_str();
    request.bitmap = &bitmap_;
    request.beginGetRows = beginRows;
    request.endGetRows = endRows;
    request.getRows = copyRowIn;
    currentSource = &image_;
    currentRowBuffer = rowBuffer_.data();
    int32_t status = options != nullptr ? fltSaveWith(&request, options) : fltSave(&request);
    currentSource = nullptr;
    currentRowBuffer = nullptr;
    return status;
}

}  // namespace bench
