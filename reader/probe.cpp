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

// One word of the header line, from its first byte c: its first kWordKept bytes and
// its length; c becomes the byte behind it. With lines, line feeds separate words too.
constexpr std::size_t kWordKept = 64;
struct HeaderWord {
    char text[kWordKept];
    std::size_t length = 0;
    std::string_view view() const noexcept { return {text, length < kWordKept ? length : kWordKept}; }
    bool is(std::string_view word) const noexcept { return length == word.size() && view() == word; }
};

HeaderWord headerWord(int32_t handle, int32_t &c, bool lines = false) noexcept {
    HeaderWord word;
    while (c != kEndOfFile && (lines ? !isX11Space(c) : c != '\n' && !isHeaderBlank(c))) {
        if (word.length < kWordKept) word.text[word.length] = static_cast<char>(c);
        ++word.length;
        c = rawByte(handle);
    }
    return word;
}

int32_t skipHeaderBlanks(int32_t handle, int32_t c, bool lines = false) noexcept {
    while (lines ? isX11Space(c) : isHeaderBlank(c)) c = rawByte(handle);
    return c;
}

}  // namespace

bool xpmX11Header(int32_t handle, Syntax *syntax) noexcept {
    krnSeek(handle, 0, KRN_SEEK_SET);
    int32_t c = skipHeaderBlanks(handle, rawByte(handle));
    const HeaderWord first = headerWord(handle, c);  // any text, /* among them
    if (first.length == 0) return false;
    c = skipHeaderBlanks(handle, c);
    const HeaderWord second = headerWord(handle, c);
    constexpr std::string_view kFormat = "_format";
    const std::string_view name = second.view();
    if (first.is("#define") && second.length < kWordKept && name.size() > kFormat.size() &&
        name.substr(name.size() - kFormat.size()) == kFormat) {
        *syntax = Syntax::xpm1;
    } else if (second.is("XPM")) {
        *syntax = Syntax::c;
    } else if (second.is("XPM2")) {
        c = skipHeaderBlanks(handle, c);
        if (c == '\n' || c == kEndOfFile) {
            *syntax = Syntax::lines;
            return true;
        }
        if (!headerWord(handle, c).is("Lisp")) return false;
        *syntax = Syntax::lisp;
    } else {
        return false;
    }
    return true;
}

bool xpmReadXpm1Values(int32_t handle, Dialect dialect, XpmValues &values) noexcept {
    // The format's number, then #define NAME NUMBER for the width, the height, the
    // number of colors and the characters per pixel, in this order, each NAME ending in
    // its own suffix.
    constexpr std::string_view kSuffixes[4] = {"_width", "_height", "_ncolors", "_chars_per_pixel"};
    char text[kMaxValuesLength + 1];
    std::size_t length = 0;
    int32_t c = skipHeaderBlanks(handle, rawByte(handle), true);
    if (!headerWord(handle, c, true).is("1")) return false;
    for (int k = 0; k < 4; ++k) {
        c = skipHeaderBlanks(handle, c, true);
        if (!headerWord(handle, c, true).is("#define")) return false;
        c = skipHeaderBlanks(handle, c, true);
        const HeaderWord name = headerWord(handle, c, true);
        const std::string_view suffix = kSuffixes[k];
        if (name.length >= kWordKept || name.length <= suffix.size() ||
            name.view().substr(name.length - suffix.size()) != suffix)
            return false;
        c = skipHeaderBlanks(handle, c, true);
        const HeaderWord number = headerWord(handle, c, true);
        if (number.length == 0 || number.length >= 20) return false;
        if (length > 0) text[length++] = ' ';
        for (char d : number.view()) text[length++] = d;
    }
    text[length] = '\0';
    values = XpmValues{};
    xpmScanValues(text, &values.width, &values.height, &values.numColors, &values.charsPerPixel);
    values.layout = xpmLayoutOf(dialect, values.numColors, values.charsPerPixel);
    values.bitsPerPixel = xpmBitsFor(values.layout, values.numColors);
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
        if (syntax == Syntax::xpm1)
            return xpmReadXpm1Values(handle, dialect, *values) && values->numColors != 0 &&
                   values->charsPerPixel != 0;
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
