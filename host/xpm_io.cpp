// xpm_io.cpp: the host side of fltInfo, fltLoad and fltSave: the request records filled,
// the host's callbacks wired in, each result turned into a sentence.
#include "host/xpm_io.h"

#include <xpmfilter/imgkernel.h>
#include "host/pixel_limit.h"
#include "host/status_text.h"
#include "host/text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace xpmtool {

std::string cannotOpenSentence(const std::string &path, const std::string &displayName) {
    // The kernel answers only -1; the cause is the system's.
    struct stat st;
    int cause;
    if (stat(path.c_str(), &st) != 0) {
        cause = errno;
    } else if (S_ISDIR(st.st_mode)) {
        cause = EISDIR;
    } else {
        cause = access(path.c_str(), R_OK) != 0 ? errno : 0;
    }
    return displayName + ": cannot open: " + (cause != 0 ? errnoText(cause) : "open failed");
}

ProbeResult probeXpm(const Filter &filter, const std::string &path, const std::string &displayName) {
    ProbeResult result;
    std::optional<std::u16string> name = toUtf16(path);
    if (!name) {
        result.message = displayName + ": cannot open: the name holds a NUL";
        return result;
    }
    int32_t handle = krnOpen(name->c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (handle == -1) {
        result.message = cannotOpenSentence(path, displayName);
        return result;
    }
    result.opened = true;
    InfoRequest request{};
    request.fileHandle = handle;
    request.fileInfo = &result.info;
    StatusCode status = filter.info(&request);
    krnClose(handle);
    result.isXpm = status == FLT_SUCCESS;
    if (!result.isXpm) result.message = statusSentence(Operation::Info, status, displayName);
    return result;
}

std::string loadXpm(const Filter &filter, const std::string &path, HostBitmap &bitmap) {
    ProbeResult probe = probeXpm(filter, path);
    if (!probe.isXpm) return probe.message;
    return loadXpm(filter, path, path, probe.info, kDefaultMaxPixels, bitmap);
}

std::string loadXpm(const Filter &filter, const std::string &path, const std::string &displayName,
                    const FileInfo &info, uint64_t maxPixels, HostBitmap &bitmap) {
    if (info.width < 0 || info.height < 0)
        return statusSentence(Operation::Load, FLT_UNSUPPORTED_FORMAT, displayName);
    std::string limit = pixelLimitSentence(displayName, static_cast<uint32_t>(info.width),
                                           static_cast<uint32_t>(info.height), maxPixels);
    if (!limit.empty()) return limit;
    if (!bitmap.reset(static_cast<uint32_t>(info.width), info.height,
                      static_cast<int32_t>(info.bitsPerPixel)))
        return displayName + ": the image is too large to hold (" + std::to_string(info.width) + " x " +
               std::to_string(info.height) + ", " + std::to_string(info.bitsPerPixel) +
               " bits per pixel)";
    std::optional<std::u16string> name = toUtf16(path);
    if (!name) return displayName + ": cannot open: the name holds a NUL";
    LoadRequest request{};
    request.fileName = name->c_str();
    request.bitmap = &bitmap.desc();
    request.rowCallback = hostRowCallback;
    StatusCode status = filter.load(&request);
    // More than 256 colors choose the direct-color layout: a standard file of that many
    // colors fails there as corrupt data, though nothing is wrong with it.
    if (status == FLT_CORRUPT_DATA && info.bitsPerPixel > 8)
        return displayName + ": not read: xpmfilter reads an XPM file of more than 256 colors only in its "
                             "own direct-color layout (as it writes 16-, 24- and 32-bit images), and this "
                             "file's pixels do not fit it";
    if (status != FLT_SUCCESS) return statusSentence(Operation::Load, status, displayName);
    if (bitmap.rowsStored() != bitmap.height())
        return displayName + ": the filter delivered " + std::to_string(bitmap.rowsStored()) + " of " +
               std::to_string(bitmap.height()) + " rows";
    return {};
}

std::string saveXpm(const Filter &filter, HostBitmap &bitmap, const std::string &path,
                    const std::string &displayName) {
    std::optional<std::u16string> name = toUtf16(path);
    if (!name) return "cannot create " + displayName + ": the name holds a NUL";
    SaveRequest request{};
    request.fileName = name->c_str();
    request.bitmap = &bitmap.desc();
    request.beginGetRows = hostBeginGetRows;
    request.getRows = hostGetRows;
    request.endGetRows = hostEndGetRows;
    // The saver fails with FLT_FAILURE when the kernel refuses a write or the close; the
    // kernel's system call left the cause in errno, and nothing after it sets errno (the
    // host's row callbacks make no system call).
    errno = 0;
    StatusCode status = filter.save(&request);
    const int cause = errno;
    if (status == FLT_FAILURE && cause != 0) return "cannot write " + displayName + ": " + errnoText(cause);
    if (status != FLT_SUCCESS) return statusSentence(Operation::Save, status, displayName);
    return {};
}

}  // namespace xpmtool
