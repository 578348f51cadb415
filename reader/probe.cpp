// probe.cpp: recognises XPM files by their opening comment and values string, and
// fills the host's FileInfo; reads the host's handle but never opens or closes it.
#include "reader/probe.h"

#include <xpmfilter/imgkernel.h>
#include "reader/char_reader.h"

#include <cstddef>
#include <string_view>

namespace xpmfilter {

namespace {

// One raw byte, or -1 when none was delivered.
int32_t rawByte(int32_t handle) noexcept {
    unsigned char b;
    return krnRead(handle, &b, 1) == 1 ? b : -1;
}

// The first byte that is not a space or a tab (in X11 reading, no white space at all),
// or -1.
int32_t skipBlanks(int32_t handle, bool x11) noexcept {
    int32_t c;
    do {
        c = rawByte(handle);
    } while (c == ' ' || c == '\t' || (x11 && isX11Space(c)));
    return c;
}

bool isLetter(int32_t c, char lower) noexcept { return c == lower || c == lower - 'a' + 'A'; }

// The white space between the words of the header line: every kind but the line feed.
bool isHeaderBlank(int32_t c) noexcept { return c != '\n' && isX11Space(c); }

// One word of the header line, from its first byte c: its first bytes (up to 5) and
// its length; c becomes the byte behind it.
std::size_t headerWord(int32_t handle, int32_t &c, char (&head)[6]) noexcept {
    std::size_t length = 0;
    while (c != kEndOfFile && c != '\n' && !isHeaderBlank(c)) {
        if (length < 5) head[length] = static_cast<char>(c);
        ++length;
        c = rawByte(handle);
    }
    head[length < 5 ? length : 5] = '\0';
    return length;
}

int32_t skipHeaderBlanks(int32_t handle, int32_t c) noexcept {
    while (isHeaderBlank(c)) c = rawByte(handle);
    return c;
}

}  // namespace

bool xpmX11Header(int32_t handle, Syntax *syntax) noexcept {
    krnSeek(handle, 0, KRN_SEEK_SET);
    char head[6];
    int32_t c = skipHeaderBlanks(handle, rawByte(handle));
    if (headerWord(handle, c, head) == 0) return false;  // any first word, /* among them
    c = skipHeaderBlanks(handle, c);
    const std::size_t length = headerWord(handle, c, head);
    const std::string_view second(head, length < 5 ? length : 5);
    if (length == 3 && second == "XPM") {
        *syntax = Syntax::c;
    } else if (length == 4 && second == "XPM2") {
        c = skipHeaderBlanks(handle, c);
        if (c == '\n' || c == kEndOfFile) {
            *syntax = Syntax::lines;
            return true;
        }
        if (headerWord(handle, c, head) != 4 || std::string_view(head) != "Lisp") return false;
        *syntax = Syntax::lisp;
    } else {
        return false;
    }
    return true;
}

bool xpmProbe(int32_t handle, XpmValues *values, Dialect dialect) noexcept {
    const bool x11 = dialect == Dialect::x11;
    if (handle == 0) return false;
    krnSeek(handle, 0, KRN_SEEK_SET);

    CharReader reader{handle};
    if (x11) {
        Syntax syntax;
        if (!xpmX11Header(handle, &syntax)) return false;
        rdSetSyntax(reader, syntax);
    } else {
        // "/*", "XPM" in any case and "*/", with only spaces and tabs before and between.
        if (skipBlanks(handle, x11) != '/' || rawByte(handle) != '*') return false;
        int32_t c = skipBlanks(handle, x11);
        if (!isLetter(c, 'x') || !isLetter(rawByte(handle), 'p') || !isLetter(rawByte(handle), 'm'))
            return false;
        if (skipBlanks(handle, x11) != '*' || rawByte(handle) != '/') return false;
        krnSeek(handle, 0, KRN_SEEK_SET);
    }
    *values = XpmValues{};

    if (!xpmReadValues(reader, dialect, *values)) return false;
    return values->numColors != 0 && values->charsPerPixel != 0;
}

StatusCode xpmInfo(InfoRequest *request) noexcept {
    Reading read;
    return xpmInfo(request, read);
}

StatusCode xpmInfo(InfoRequest *request, Reading &read) noexcept {
    XpmValues values;
    if (!xpmProbe(request->fileHandle, &values, read.dialect)) return FLT_FAILURE;
    read.bitsPerPixel = static_cast<uint32_t>(values.bitsPerPixel);
    FileInfo *info = request->fileInfo;
    const uint32_t bits = static_cast<uint32_t>(values.bitsPerPixel);
    info->format = FLT_FORMAT_XPM;
    info->width = values.width;
    info->height = values.height;
    info->bitsPerPixel = bits;
    info->hostField104 = 0;
    info->hostField100 = 1;
    // 4 bytes for every started group of 32 bits of a row, times the rows; unsigned
    // 32-bit arithmetic with wrap-around.
    uint32_t rowBytes = ((bits * static_cast<uint32_t>(values.width) + 31u) >> 3) & ~3u;
    info->imageSize = rowBytes * static_cast<uint32_t>(values.height);
    return FLT_SUCCESS;
}

}  // namespace xpmfilter
