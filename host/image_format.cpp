// image_format.cpp: output formats by name, input formats by the PNG signature, the
// PNM magic numbers and the filter's fltInfo.
#include "host/image_format.h"

#include "host/text.h"
#include "host/xpm_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace xpmtool {

namespace {

// Tells image formats apart in two independent ways: an output's by a lower-case word or its
// path's extension, an input's by its content alone. identifyInput reads up to eight bytes and
// tries the cheap tests first, the PNG signature and then the PNM magic; a file that matches
// neither is opened again for the filter's probe. A result with opened false could not be read,
// while Unknown with opened true was read but not recognized.
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Up to n of the file's first bytes into head; -1 with errno set when it cannot be read.
ssize_t readHead(const std::string &path, unsigned char *head, std::size_t n) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t got = 0;
    // read may return fewer bytes than asked, so the loop goes on until head is full or the file
    // ends; a 3-byte file gives 3.
    while (got < n) {
        ssize_t r = read(fd, head + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            // close may change errno, and identifyInput builds its message from it.
            int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    close(fd);
    return static_cast<ssize_t>(got);
}

}  // namespace

ImageFormat formatNamed(const std::string &name) {
    if (name == "xpm") return ImageFormat::Xpm;
    if (name == "png") return ImageFormat::Png;
    if (name == "pgm") return ImageFormat::Pgm;
    if (name == "ppm") return ImageFormat::Ppm;
    if (name == "pam") return ImageFormat::Pam;
    if (name == "pnm") return ImageFormat::Pnm;
    return ImageFormat::Unknown;
}

ImageFormat formatOf(const std::string &path) { return formatNamed(extensionOf(path)); }

std::string unknownFormatSentence(const std::string &path) {
    return path + ": unknown image format; the name must end in .xpm, .png, .ppm, .pgm, .pam or .pnm";
}

InputFormat identifyInput(const Filter &filter, const std::string &path, const std::string &displayName) {
    InputFormat result;
    unsigned char head[sizeof kPngSignature];
    ssize_t got = readHead(path, head, sizeof head);
    if (got < 0) {
        int error = errno;
        // A folder can be opened read-only and fails at the first read with EISDIR, hence the
        // other verb.
        result.message = displayName + (error == EISDIR ? ": cannot read: " : ": cannot open: ") +
                         errnoText(error);
        return result;
    }
    result.opened = true;
    // The length is compared first because a shorter file leaves the rest of head unset.
    if (got == sizeof kPngSignature && std::memcmp(head, kPngSignature, sizeof kPngSignature) == 0) {
        result.format = ImageFormat::Png;
        return result;
    }
    if (got >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7') {
        result.format = ImageFormat::Pnm;
        return result;
    }
    ProbeResult probe = probeXpm(filter, path, displayName);
    if (probe.isXpm) {
        result.format = ImageFormat::Xpm;
        result.info = probe.info;
        return result;
    }
    // The file was readable a moment ago, but the probe opens it anew and that can still fail, so
    // opened is taken back.
    if (!probe.opened) {
        result.opened = false;
        result.message = probe.message;
        return result;
    }
    result.message = displayName + ": unknown image format" + (got == 0 ? " (an empty file)" : "") +
                     "; xpmtool reads XPM, PNG and binary PNM (P5, P6, P7) files";
    return result;
}

}  // namespace xpmtool
