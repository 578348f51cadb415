// values.cpp: the values string of both dialects read and scanned, and the layout and
// depth its numbers choose.
#include "reader/values.h"

#include <cctype>
#include <climits>

namespace xpmfilter {

namespace {

// The decimal digits at p, from the first one on: their value, held at no more than
// kDigitsCap (which every limit lies below), and p moved behind them.
constexpr uint64_t kDigitsCap = uint64_t{1} << 40;
uint64_t scanDigits(const char *&p) noexcept {
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > kDigitsCap) value = kDigitsCap;
    }
    return value;
}

// One number as "%d" or "%lu" reads it on the host's 32-bit platform: leading white
// space, an optional sign, decimal digits. A signed value out of range saturates at
// the 32-bit limits; an unsigned one saturates at 4294967295, and a minus sign wraps
// it around as strtoul does. False, with nothing stored, when no digit stands there.
bool scanSigned(const char *&p, int32_t *out) noexcept {
    const char *start = p;
    while (std::isspace(static_cast<unsigned char>(*start))) ++start;
    const bool negative = *start == '-';
    const char *digits = (*start == '+' || *start == '-') ? start + 1 : start;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    const uint64_t magnitude = scanDigits(digits);
    if (negative)
        *out = magnitude > uint64_t{INT32_MAX} ? INT32_MIN : -static_cast<int32_t>(magnitude);
    else
        *out = magnitude > uint64_t{INT32_MAX} ? INT32_MAX : static_cast<int32_t>(magnitude);
    p = digits;
    return true;
}

bool scanUnsigned(const char *&p, uint32_t *out) noexcept {
    const char *start = p;
    while (std::isspace(static_cast<unsigned char>(*start))) ++start;
    bool negative = *start == '-';
    const char *digits = (*start == '+' || *start == '-') ? start + 1 : start;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    const uint64_t magnitude = scanDigits(digits);
    uint32_t v;
    if (magnitude > UINT32_MAX) {
        v = UINT32_MAX;
    } else {
        v = static_cast<uint32_t>(magnitude);
        if (negative) v = 0u - v;
    }
    *out = v;
    p = digits;
    return true;
}

}  // namespace

int32_t xpmBitsForColors(uint32_t numColors) noexcept {
    if (numColors <= 256) return 8;
    if (numColors <= 65535) return 16;
    if (numColors < 2147483647u) return 24;
    return 32;
}

Layout xpmLayoutOf(Dialect dialect, uint32_t numColors, int32_t charsPerPixel) noexcept {
    if (numColors <= 256) return Layout::palette;
    if (dialect == Dialect::contract) return Layout::direct;
    const bool direct =
        charsPerPixel == 2 && (numColors == 65535u || numColors == 16777215u || numColors == 4294967295u);
    return direct ? Layout::direct : Layout::trueColor;
}

int32_t xpmBitsFor(Layout layout, uint32_t numColors) noexcept {
    switch (layout) {
        case Layout::palette: return 8;
        case Layout::direct: return xpmBitsForColors(numColors);
        case Layout::trueColor: return 32;
    }
    return 8;
}

void xpmScanValues(const char *text, int32_t *width, int32_t *height, uint32_t *numColors,
                   int32_t *charsPerPixel) noexcept {
    const char *p = text;
    // Scanning stops at the first text that does not fit; later fields keep their values.
    (void)(scanSigned(p, width) && scanSigned(p, height) && scanUnsigned(p, numColors) && scanSigned(p, charsPerPixel));
}

namespace {

constexpr char kXpmExt[] = "XPMEXT";

// A word of the tail ends: XPMEXT is the whole word or not at all.
void endWord(ValuesTail *tail, int word, uint32_t length) noexcept {
    if (tail != nullptr && length > 0 && word >= 5 && word <= 7)
        tail->words[word - 5].xpmext = tail->words[word - 5].xpmext && length == 6;
}

// The body of the values string, behind its opening quote mark.
bool readValuesBody(CharReader &reader, Dialect dialect, char (&text)[kMaxValuesLength + 1], ValuesTail *tail,
                    bool *tooLong = nullptr) noexcept {
    const bool x11 = dialect == Dialect::x11;
    int length = 0;
    bool space = false;  // X11 reading: white space waits to be kept as one space
    int word = 0;        // X11 reading: the words begun so far
    uint32_t wordLength = 0;
    for (;;) {
        const int32_t c = rdGetChar(reader);
        if (c == kEndOfFile) return false;
        if (c == kQuote) break;
        if (x11 && isX11Space(c)) {
            space = length > 0;
            endWord(tail, word, wordLength);
            wordLength = 0;
            continue;
        }
        if (tail != nullptr) [[unlikely]] {
            if (wordLength++ == 0) ++word;
            if (word >= 5 && word <= 7) {
                ValuesWord &w = tail->words[word - 5];
                const bool digit = c >= '0' && c <= '9';
                if (wordLength == 1)
                    w = ValuesWord{true, digit, c == kXpmExt[0], 0};
                else
                    w.number = w.number && digit,
                    w.xpmext = w.xpmext && wordLength <= 6 && c == kXpmExt[wordLength - 1];
                if (digit) w.value = w.value * 10u + static_cast<uint32_t>(c - '0');
            }
        }
        if (space && length < kMaxValuesLength) text[length++] = ' ';
        space = false;
        if (length == kMaxValuesLength) {
            if (x11) continue;
            if (tooLong != nullptr) *tooLong = true;
            return false;
        }
        text[length++] = static_cast<char>(c);
    }
    text[length] = '\0';
    endWord(tail, word, wordLength);
    return true;
}

}  // namespace

bool xpmReadValuesString(CharReader &reader, Dialect dialect, char (&text)[kMaxValuesLength + 1]) noexcept {
    return xpmSkipToQuote(reader) && readValuesBody(reader, dialect, text, nullptr);
}

bool xpmReadValues(CharReader &reader, Dialect dialect, XpmValues &values) noexcept {
    return xpmSkipToQuote(reader) && xpmReadValuesFrom(reader, dialect, values, nullptr);
}

bool xpmReadValuesFrom(CharReader &reader, Dialect dialect, XpmValues &values, ValuesTail *tail) noexcept {
    // The opening quote mark is the character taken last: the place of the string's faults.
    values.at = rdLastOffset(reader);
    char text[kMaxValuesLength + 1];
    if (!readValuesBody(reader, dialect, text, dialect == Dialect::x11 ? tail : nullptr, &values.tooLong)) return false;
    xpmScanValues(text, &values.width, &values.height, &values.numColors, &values.charsPerPixel);
    values.layout = xpmLayoutOf(dialect, values.numColors, values.charsPerPixel);
    values.bitsPerPixel = xpmBitsFor(values.layout, values.numColors);
    return true;
}

}  // namespace xpmfilter
