// xpm_io.cpp: the host side of fltInfo: the file opened and closed through the
// kernel, the request records filled, the result turned into a sentence.
#include "host/xpm_io.h"

#include "filter/imgkernel.h"
#include "host/status_text.h"
#include "host/text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace xpmtool {

std::string cannotOpenSentence(const std::string &path) {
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
    return path + ": cannot open: " + (cause != 0 ? errnoText(cause) : "open failed");
}

ProbeResult probeXpm(const Filter &filter, const std::string &path) {
    ProbeResult result;
    std::optional<std::u16string> name = toUtf16(path);
    if (!name) {
        result.message = path + ": cannot open: the name is not valid UTF-8";
        return result;
    }
    int32_t handle = krnOpen(name->c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (handle == -1) {
        result.message = cannotOpenSentence(path);
        return result;
    }
    result.opened = true;
    InfoRequest request{};
    request.fileHandle = handle;
    request.fileInfo = &result.info;
    StatusCode status = filter.info(&request);
    krnClose(handle);
    result.isXpm = status == FLT_SUCCESS;
    if (!result.isXpm) result.message = statusSentence(Operation::Info, status, path);
    return result;
}

}  // namespace xpmtool
