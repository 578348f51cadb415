// probe.cpp: recognises XPM files by their opening comment and values string, and
// fills the host's FileInfo; reads the host's handle but never opens or closes it.
#include "reader/probe.h"

#include <xpmfilter/imgkernel.h>
#include "reader/char_reader.h"
#include "reader/read_options.h"

#include <cctype>
#include <climits>
#include <cstdlib>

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

// One number as "%d" or "%lu" reads it on the host's 32-bit platform: leading white
// space, an optional sign, decimal digits. A signed value out of range saturates at
// the 32-bit limits; an unsigned one saturates at 4294967295, and a minus sign wraps
// it around as strtoul does. False, with nothing stored, when no digit stands there.
bool scanSigned(const char *&p, int32_t *out) noexcept {
    const char *start = p;
    while (std::isspace(static_cast<unsigned char>(*start))) ++start;
    const char *digits = start;
    if (*digits == '+' || *digits == '-') ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    char *end = nullptr;
    long long v = std::strtoll(start, &end, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *out = static_cast<int32_t>(v);
    p = end;
    return true;
}

bool scanUnsigned(const char *&p, uint32_t *out) noexcept {
    const char *start = p;
    while (std::isspace(static_cast<unsigned char>(*start))) ++start;
    bool negative = *start == '-';
    const char *digits = (*start == '+' || *start == '-') ? start + 1 : start;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    char *end = nullptr;
    unsigned long long magnitude = std::strtoull(digits, &end, 10);
    uint32_t v;
    if (magnitude > UINT32_MAX) {
        v = UINT32_MAX;
    } else {
        v = static_cast<uint32_t>(magnitude);
        if (negative) v = 0u - v;
    }
    *out = v;
    p = end;
    return true;
}

}  // namespace

int32_t xpmBitsForColors(uint32_t numColors) noexcept {
    if (numColors <= 256) return 8;
    if (numColors <= 65535) return 16;
    if (numColors < 2147483647u) return 24;
    return 32;
}

bool xpmIsDirectLayoutX11(uint32_t numColors, int32_t charsPerPixel) noexcept {
    return charsPerPixel == 2 &&
           (numColors == 65535u || numColors == 16777215u || numColors == 4294967295u);
}

int32_t xpmBitsForColorsX11(uint32_t numColors, int32_t charsPerPixel) noexcept {
    if (numColors <= 256 || xpmIsDirectLayoutX11(numColors, charsPerPixel))
        return xpmBitsForColors(numColors);
    return 32;
}

void xpmScanValues(const char *text, int32_t *width, int32_t *height, uint32_t *numColors,
                   int32_t *charsPerPixel) noexcept {
    const char *p = text;
    // Scanning stops at the first text that does not fit; later fields keep their values.
    (void)(scanSigned(p, width) && scanSigned(p, height) && scanUnsigned(p, numColors) &&
           scanSigned(p, charsPerPixel));
}

bool xpmProbe(int32_t handle, XpmValues *values, bool x11) noexcept {
    if (handle == 0) return false;
    krnSeek(handle, 0, KRN_SEEK_SET);

    // "/*", "XPM" in any case and "*/", with only spaces and tabs before and between.
    if (skipBlanks(handle, x11) != '/' || rawByte(handle) != '*') return false;
    int32_t c = skipBlanks(handle, x11);
    if (!isLetter(c, 'x') || !isLetter(rawByte(handle), 'p') || !isLetter(rawByte(handle), 'm'))
        return false;
    if (skipBlanks(handle, x11) != '*' || rawByte(handle) != '/') return false;

    krnSeek(handle, 0, KRN_SEEK_SET);
    CharReader reader{handle};
    *values = XpmValues{};

    char text[kMaxValuesLength + 1];
    if (!(x11 ? xpmReadValuesStringX11(reader, text) : xpmReadValuesString(reader, text))) return false;
    xpmScanValues(text, &values->width, &values->height, &values->numColors,
                  &values->charsPerPixel);

    if (values->numColors == 0 || values->charsPerPixel == 0) return false;
    values->bitsPerPixel = x11 ? xpmBitsForColorsX11(values->numColors, values->charsPerPixel)
                               : xpmBitsForColors(values->numColors);
    return true;
}

bool xpmSkipToQuote(CharReader &reader) noexcept {
    int32_t c;
    do {
        c = rdGetChar(reader);
        if (c == kEndOfFile) return false;
    } while (c != kQuote);
    return true;
}

bool xpmReadValuesString(CharReader &reader, char (&text)[kMaxValuesLength + 1]) noexcept {
    if (!xpmSkipToQuote(reader)) return false;
    int length = 0;
    for (;;) {
        const int32_t c = rdGetChar(reader);
        if (c == kEndOfFile) return false;
        if (c == kQuote) break;
        if (length == kMaxValuesLength) return false;
        text[length++] = static_cast<char>(c);
    }
    text[length] = '\0';
    return true;
}

bool xpmReadValuesStringX11(CharReader &reader, char (&text)[kMaxValuesLength + 1]) noexcept {
    if (!xpmSkipToQuote(reader)) return false;
    int length = 0;
    bool space = false;  // white space waits to be kept as one space
    for (;;) {
        const int32_t c = rdGetChar(reader);
        if (c == kEndOfFile) return false;
        if (c == kQuote) break;
        if (isX11Space(c)) {
            space = length > 0;
            continue;
        }
        if (space && length < kMaxValuesLength) text[length++] = ' ';
        space = false;
        if (length < kMaxValuesLength) text[length++] = static_cast<char>(c);
    }
    text[length] = '\0';
    return true;
}

StatusCode xpmInfo(InfoRequest *request) noexcept {
    ReadOptions read;
    return xpmInfo(request, read);
}

StatusCode xpmInfo(InfoRequest *request, ReadOptions &read) noexcept {
    XpmValues values;
    if (!xpmProbe(request->fileHandle, &values, read.x11)) return FLT_FAILURE;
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
