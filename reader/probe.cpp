// probe.cpp: recognises XPM files by their opening comment and values string, checks
// their sizes as the reading asks, and fills the host's FileInfo (or names the fault);
// reads the host's handle but never opens or closes it.
#include "reader/probe.h"

#include <xpmfilter/imgkernel.h>
#include "reader/char_reader.h"

#include <cstddef>
#include <string_view>

namespace xpmfilter {

namespace {

// The raw bytes of a header, counted, so that a rejection names the offset of the byte
// that did not fit, and a reader that goes on behind them knows where it stands.
struct RawReader {
    int32_t handle;
    uint32_t taken = 0;
    bool failed = false;  // a read returned neither 1 nor 0

    // One raw byte, or -1 when none was delivered.
    int32_t next() noexcept {
        unsigned char b;
        const int32_t got = krnRead(handle, &b, 1);
        if (got == 1) {
            ++taken;
            return b;
        }
        failed = got != 0;
        return -1;
    }
    // The offset of the byte c that did not fit (-1: the one that could not be read).
    uint32_t at(int32_t c) const noexcept { return c < 0 ? taken : taken - 1; }
};

// The first byte that is not a space or a tab (in X11 reading, no white space at all),
// or -1.
int32_t skipBlanks(RawReader &raw, bool x11) noexcept {
    int32_t c;
    do {
        c = raw.next();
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

HeaderWord headerWord(RawReader &raw, int32_t &c, bool lines = false) noexcept {
    HeaderWord word;
    while (c != kEndOfFile && (lines ? !isX11Space(c) : c != '\n' && !isHeaderBlank(c))) {
        if (word.length < kWordKept) word.text[word.length] = static_cast<char>(c);
        ++word.length;
        c = raw.next();
    }
    return word;
}

int32_t skipHeaderBlanks(RawReader &raw, int32_t c, bool lines = false) noexcept {
    while (lines ? isX11Space(c) : isHeaderBlank(c)) c = raw.next();
    return c;
}

// The header of X11 reading, and XPM1's values, read raw.
bool x11Header(RawReader &raw, Syntax *syntax) noexcept;
bool xpm1Values(RawReader &raw, Dialect dialect, XpmValues &values) noexcept;

}  // namespace

bool xpmX11Header(int32_t handle, Syntax *syntax, uint32_t *taken, bool *readFailed) noexcept {
    krnSeek(handle, 0, KRN_SEEK_SET);
    RawReader raw{handle};
    const bool known = x11Header(raw, syntax);
    if (taken != nullptr) *taken = raw.taken;
    if (readFailed != nullptr) *readFailed = raw.failed;
    return known;
}

bool xpmReadXpm1Values(int32_t handle, Dialect dialect, XpmValues &values, uint32_t *taken, bool *readFailed) noexcept {
    RawReader raw{handle, taken != nullptr ? *taken : 0};
    const bool read = xpm1Values(raw, dialect, values);
    if (taken != nullptr) *taken = raw.taken;
    if (readFailed != nullptr) *readFailed = raw.failed;
    return read;
}

namespace {

bool x11Header(RawReader &raw, Syntax *syntax) noexcept {
    int32_t c = skipHeaderBlanks(raw, raw.next());
    const HeaderWord first = headerWord(raw, c);  // any text, /* among them
    if (first.length == 0) return false;
    c = skipHeaderBlanks(raw, c);
    const HeaderWord second = headerWord(raw, c);
    // The file goes on behind the header's words; where it ends there instead, or a
    // read fails, no word is known whole, and nothing would follow it anyway.
    if (c == kEndOfFile) return false;
    constexpr std::string_view kFormat = "_format";
    const std::string_view name = second.view();
    if (first.is("#define") && second.length < kWordKept && name.size() > kFormat.size() &&
        name.substr(name.size() - kFormat.size()) == kFormat) {
        *syntax = Syntax::xpm1;
    } else if (second.is("XPM")) {
        *syntax = Syntax::c;
    } else if (second.is("XPM2")) {
        c = skipHeaderBlanks(raw, c);
        if (c == '\n') {
            *syntax = Syntax::lines;
            return true;
        }
        if (c == kEndOfFile) return false;  // no line of values can follow
        if (!headerWord(raw, c).is("Lisp") || c == kEndOfFile) return false;
        *syntax = Syntax::lisp;
    } else {
        return false;
    }
    return true;
}

bool xpm1Values(RawReader &raw, Dialect dialect, XpmValues &values) noexcept {
    // The format's number, then #define NAME NUMBER for the width, the height, the
    // number of colors and the characters per pixel, in this order, each NAME ending in
    // its own suffix.
    constexpr std::string_view kSuffixes[4] = {"_width", "_height", "_ncolors", "_chars_per_pixel"};
    char text[kMaxValuesLength + 1];
    std::size_t length = 0;
    int32_t c = skipHeaderBlanks(raw, raw.next(), true);
    if (!headerWord(raw, c, true).is("1")) return false;
    for (int k = 0; k < 4; ++k) {
        c = skipHeaderBlanks(raw, c, true);
        if (!headerWord(raw, c, true).is("#define")) return false;
        c = skipHeaderBlanks(raw, c, true);
        const HeaderWord name = headerWord(raw, c, true);
        const std::string_view suffix = kSuffixes[k];
        if (name.length >= kWordKept || name.length <= suffix.size() ||
            name.view().substr(name.length - suffix.size()) != suffix)
            return false;
        c = skipHeaderBlanks(raw, c, true);
        const HeaderWord number = headerWord(raw, c, true);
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

}  // namespace

bool xpmProbe(int32_t handle, XpmValues *values, Dialect dialect, Reading *report) noexcept {
    const bool x11 = dialect == Dialect::x11;
    if (handle == 0) return false;
    krnSeek(handle, 0, KRN_SEEK_SET);

    CharReader reader{handle};
    if (x11) {
        Syntax syntax;
        uint32_t headerBytes = 0;
        bool failed = false;
        if (!xpmX11Header(handle, &syntax, &headerBytes, &failed) || failed) {
            // No header X11 reads, named at the file's start: no XPM file of its.
            if (report != nullptr)
                xpmFault(*report, FLT_FAILURE, failed ? FLT_FAULT_READ : FLT_FAULT_FORMAT, failed ? headerBytes : 0);
            return false;
        }
        rdSetSyntax(reader, syntax);
        reader.taken = headerBytes;  // the reader goes on behind the header
        if (syntax == Syntax::xpm1) {
            const uint32_t valuesAt = headerBytes;
            if (!xpmReadXpm1Values(handle, dialect, *values, &headerBytes, &failed)) {
                if (report != nullptr)
                    xpmFault(*report, FLT_FAILURE, failed ? FLT_FAULT_READ : FLT_FAULT_VALUES,
                             failed ? headerBytes : valuesAt);
                return false;
            }
            if (values->numColors == 0 || values->charsPerPixel == 0) {
                if (report != nullptr) xpmFault(*report, FLT_FAILURE, FLT_FAULT_VALUES, valuesAt);
                return false;
            }
            values->at = valuesAt;
            return true;
        }
    } else {
        // "/*", "XPM" in any case and "*/", with only spaces and tabs before and between.
        RawReader raw{handle};
        int32_t c = skipBlanks(raw, x11);
        bool comment = c == '/' && (c = raw.next()) == '*';
        if (comment) {
            c = skipBlanks(raw, x11);
            comment = isLetter(c, 'x') && isLetter(c = raw.next(), 'p') && isLetter(c = raw.next(), 'm');
        }
        if (comment) {
            c = skipBlanks(raw, x11);
            comment = c == '*' && (c = raw.next()) == '/';
        }
        if (!comment) {
            if (report != nullptr)
                xpmFault(*report, FLT_FAILURE, raw.failed ? FLT_FAULT_READ : FLT_FAULT_FORMAT, raw.at(c));
            return false;
        }
        krnSeek(handle, 0, KRN_SEEK_SET);
    }
    *values = XpmValues{};

    if (!xpmReadValues(reader, dialect, *values)) {
        if (report != nullptr) xpmValuesFault(*report, reader, *values, FLT_FAILURE);
        return false;
    }
    if (values->numColors == 0 || values->charsPerPixel == 0) {
        if (report != nullptr) xpmFault(*report, FLT_FAILURE, FLT_FAULT_VALUES, values->at);
        return false;
    }
    return true;
}

StatusCode xpmInfo(InfoRequest *request) noexcept {
    Reading read;
    return xpmInfo(request, read);
}

StatusCode xpmInfo(InfoRequest *request, Reading &read) noexcept {
    XpmValues values;
    if (!xpmProbe(request->fileHandle, &values, read.dialect, &read)) return FLT_FAILURE;
    const uint32_t bits = static_cast<uint32_t>(values.bitsPerPixel);
    switch (xpmCheckSizes(read, values.width, values.height, values.charsPerPixel, bits)) {
        case SizeCheck::pass: break;
        case SizeCheck::badSize: return xpmFault(read, FLT_FAILURE, FLT_FAULT_VALUES, values.at);
        case SizeCheck::overLimit: return xpmFault(read, FLT_LIMIT_EXCEEDED, FLT_FAULT_LIMIT, values.at);
    }
    read.bitsPerPixel = bits;
    FileInfo *info = request->fileInfo;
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
