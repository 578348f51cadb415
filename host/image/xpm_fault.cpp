// xpm_fault.cpp: the filter's reason and byte offset of an XPM file's fault turned into
// the file's line and column and a sentence for each reason, from the file's own bytes.
#include "host/image/xpm_fault.h"

#include "host/fd_io.h"
#include "host/image/pixel_limit.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace xpmtool {

namespace {

// The file's bytes up to a little behind offset (a code or a word there is shown), or
// what there is of them.
std::string headOf(const std::string &path, uint32_t offset) {
    constexpr std::size_t kBehind = 4096;  // a values string, a code, a word
    // The file may be shorter than offset plus 4096 bytes, so the buffer is sized for the most
    // that is wanted and cut afterwards to what came. The sum is taken in size_t because offset is
    // a 32-bit number that could wrap near its end.
    std::string text(std::size_t{offset} + kBehind, '\0');
    Fd file(openFile(path.c_str(), O_RDONLY));
    const ssize_t got = file.get() < 0 ? -1 : readUpTo(file.get(), text.data(), text.size());
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return text;
}

// The four numbers of the file's values string, its first quoted string once comments
// outside strings are dropped, as the filter scans them; false when there is none.
struct Values {
    int32_t width = 0, height = 0;
    uint32_t colors = 0;
    int32_t charsPerPixel = 0;
};
// On false, values is left as it was, but spelled is already set if a complete quoted string was
// found, so the caller can show the text whose numbers did not scan.
bool valuesOf(std::string_view text, Values &values, std::string *spelled = nullptr) {
    std::size_t at = 0;
    for (;;) {
        at = text.find_first_of("\"/", at);
        if (at == std::string_view::npos) return false;
        if (text[at] == '"') break;
        if (text.substr(at, 2) != "/*") {
            ++at;
            continue;
        }
        at = text.find("*/", at + 2);
        if (at == std::string_view::npos) return false;
        at += 2;
    }
    const std::size_t end = text.find('"', at + 1);
    if (end == std::string_view::npos) return false;
    // The copy ends in a NUL, which strtoll needs and a view into the file's text does not have.
    const std::string inside(text.substr(at + 1, end - at - 1));
    if (spelled != nullptr) *spelled = inside;
    // As the filter scans them: a signed number saturates at the 32-bit limits, the
    // colors at 4294967295.
    const char *p = inside.c_str();
    // Each call reads on from where the last one stopped, as strtoll skips the white space in
    // front of a number. Text behind the fourth number is never looked at.
    auto number = [&p](long long low, long long high, long long &out) {
        char *end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE
        // would otherwise be taken for this number's.
        errno = 0;
        const long long v = std::strtoll(p, &end, 10);
        if (end == p) return false;
        p = end;
        // A width of 99999999999 becomes 2147483647. Colors of -5 become 0, which valuesSentence
        // reports as no colors, while a negative width stays negative and gets its own sentence.
        out = errno == ERANGE ? (v < 0 ? low : high) : std::clamp(v, low, high);
        return true;
    };
    long long w, h, n, cpp;
    if (!number(INT32_MIN, INT32_MAX, w) || !number(INT32_MIN, INT32_MAX, h) || !number(0, UINT32_MAX, n) ||
        !number(INT32_MIN, INT32_MAX, cpp))
        return false;
    values = {static_cast<int32_t>(w), static_cast<int32_t>(h), static_cast<uint32_t>(n), static_cast<int32_t>(cpp)};
    return true;
}

// The characters of one pixel: a code per pixel, or, in the direct-color layout, one
// two-character code per byte of the pixel.
int32_t pixelChars(const Values &values, const XpmFaultFacts &facts) {
    const uint32_t bits = facts.info.bitsPerPixel;
    // X11 reading takes the layout from two characters per pixel together with one of three color
    // counts; the filter's rules take it from the count alone, once it is above 256.
    const bool direct =
        facts.x11 ? values.charsPerPixel == 2 &&
                        (values.colors == 65535u || values.colors == 16777215u || values.colors == 4294967295u)
                  : values.colors > 256;
    // A 24-bit direct-color pixel with 2 characters per pixel takes 2 * 3 = 6 characters. At 8
    // bits or fewer a pixel is one code whatever the color count.
    return direct && bits > 8 ? values.charsPerPixel * static_cast<int32_t>(bits / 8) : values.charsPerPixel;
}

// The pixels of a row before offset: from the row's opening quote mark, the last one on
// its line before offset.
uint32_t pixelsBefore(std::string_view text, uint32_t offset, int32_t chars) {
    std::size_t open = offset;
    while (open > 0 && text[open - 1] != '"' && text[open - 1] != '\n') --open;
    // open now stands on the row's first byte if a quote mark is in front of it. Without one there
    // is no row to count in, and chars below 1, which sentenceOf passes when the values did not
    // scan, must not reach the division.
    if (chars < 1 || open == 0 || text[open - 1] != '"') return 0;
    // With the row's first byte at 101, offset 107 and 2 characters per pixel, this is 6 / 2 = 3
    // pixels; a pixel cut short is not counted.
    return static_cast<uint32_t>((offset - open) / static_cast<uint32_t>(chars));
}

// Makes bytes of the file fit to print in a message: printable ASCII stays, while a quote mark, a
// backslash and everything else become \xHH, so a tab reads \x09.
std::string quoted(std::string_view bytes) {
    std::string out = "\"";
    // Taken as unsigned char, a byte of 0x80 or more stays positive and prints as two hex digits,
    // not as a sign-extended int.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out + "\"";
}

// The word of a color line at offset: up to white space or its quote mark.
std::string_view wordAt(std::string_view text, uint32_t offset) {
    if (offset >= text.size()) return {};
    std::string_view rest = text.substr(offset);
    // With no delimiter behind it find_first_of gives npos, and substr then returns all the rest.
    return rest.substr(0, rest.find_first_of(" \t\n\v\f\r\""));
}

// The tests run in order and the first that holds words the fault. The last sentence is what
// remains when none does, so a new cause for FLT_FAULT_VALUES needs its test above it.
std::string valuesSentence(std::string_view text, const XpmFaultFacts &facts) {
    Values v;
    std::string spelled;
    const bool scanned = valuesOf(text, v, &spelled);
    // Comes before the scan result is used, since a string that is too long may still hold four
    // good numbers.
    if (!facts.x11 && spelled.size() > 80)
        return "the values string holds " + std::to_string(spelled.size()) +
               " characters; by the filter's rules it holds at most 80";
    if (!scanned)
        return "the values string " + quoted(spelled) + " does not give width, height, colors and characters per pixel";
    if (v.width < 0 || v.height < 0) return "unsupported XPM file: its values string gives a negative width or height";
    if (v.colors == 0) return "the values string " + quoted(spelled) + " gives no colors";
    if (v.charsPerPixel < 0) return "the values string " + quoted(spelled) + " gives negative characters per pixel";
    if (v.charsPerPixel == 0) return "the values string " + quoted(spelled) + " gives no characters per pixel";
    return "the values string " + quoted(spelled) + " gives rows of more than 4 GiB in all";
}

std::string sentenceOf(std::string_view text, const XpmFaultFacts &facts) {
    Values v;
    const bool scanned = valuesOf(text, v);
    // Rows are counted from 1: after 4 delivered rows the fault lies in row 5.
    const uint32_t row = facts.rowsDelivered + 1;
    const std::string height = std::to_string(facts.info.height);
    switch (facts.reason) {
        case FLT_FAULT_VALUES: return valuesSentence(text, facts);
        case FLT_FAULT_COLOR_LINE: {
            const std::string_view word = wordAt(text, facts.offset);
            if (word.empty()) return "a color line without a key (c, m, g4, g or s)";
            return "the word " + quoted(word) + " of a color line stands before its first key (c, m, g4, g or s)";
        }
        case FLT_FAULT_UNKNOWN_CODE: {
            const int32_t chars = scanned ? pixelChars(v, facts) : 0;
            // Shows a single code, not a whole direct-color pixel of several codes; when the
            // values did not scan it shows one byte.
            const std::size_t codeLength =
                scanned && v.charsPerPixel > 0 ? static_cast<std::size_t>(v.charsPerPixel) : 1;
            // substr throws when its start is behind the end of the text, hence the test of offset
            // first.
            const std::string code = facts.offset < text.size() ? quoted(text.substr(facts.offset, codeLength)) : "";
            // The pixels before offset plus 1 name the faulty pixel, counted from 1; the short row
            // below takes the bare count, as it tells how many there are.
            return "row " + std::to_string(row) + ", pixel " +
                   std::to_string(pixelsBefore(text, facts.offset, chars) + 1) + ": no color line defines the code " +
                   code;
        }
        case FLT_FAULT_SHORT_ROW: {
            const int32_t chars = scanned ? pixelChars(v, facts) : 0;
            return "row " + std::to_string(row) + " has " + std::to_string(pixelsBefore(text, facts.offset, chars)) +
                   " of " + std::to_string(facts.info.width) + " pixels";
        }
        case FLT_FAULT_MISSING_ROWS:
            return "the file ends after " + std::to_string(facts.rowsDelivered) + " of " + height + " rows";
        case FLT_FAULT_FILE_ENDS:
            return facts.probed ? "the file ends in its color lines"
                                : "the file ends before its values string is complete";
        case FLT_FAULT_READ: return "the file could not be read here";
        case FLT_FAULT_LIMIT:
            // Negative sizes would turn into huge unsigned ones in the casts. If the size did not
            // scan, or pixelLimitError finds nothing to refuse, the general sentence below is
            // used.
            if (scanned && v.width >= 0 && v.height >= 0)
                if (Failure limit = pixelLimitError("", static_cast<uint32_t>(v.width), static_cast<uint32_t>(v.height),
                                                    facts.maxPixels))
                    return limit->cause;
            return "the image is larger than the limit of " + std::to_string(facts.maxPixels) +
                   " pixels; --max-pixels N raises it";
        // Reached only for a file the probe accepted, because xpmFaultError returns nothing for
        // this reason before that.
        case FLT_FAULT_FORMAT:
            return "unsupported XPM file: its pixel codes have 8 or more characters (or fewer than 1); xpmfilter reads "
                   "codes of 1 to 7";
        default: return "the filter names fault " + std::to_string(facts.reason) + " here";
    }
}

}  // namespace

TextPlace placeAt(std::string_view text, uint32_t offset) {
    TextPlace place;
    const std::size_t end = std::min<std::size_t>(offset, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++place.line;
            place.column = 1;
        } else {
            ++place.column;
        }
    }
    return place;
}

const char *faultReasonName(uint32_t reason) {
    // Indexed by the reason's number, so the order must follow the FLT_FAULT values. The words are
    // also the reason field of info --json.
    constexpr std::array<const char *, 10> kNames{"",          "values",       "color line", "unknown code",
                                                  "short row", "missing rows", "file ends",  "read",
                                                  "limit",     "format"};
    return reason < kNames.size() ? kNames[reason] : "other";
}

Failure xpmFaultError(const std::string &path, const std::string &name, const XpmFaultFacts &facts) {
    if (facts.reason == FLT_FAULT_NONE || (facts.reason == FLT_FAULT_FORMAT && !facts.probed)) return {};
    // Read once, so that the place and the sentence are drawn from the same bytes.
    const std::string text = headOf(path, facts.offset);
    const TextPlace place = placeAt(text, facts.offset);
    Message error(Message::Plain, name + ":" + std::to_string(place.line) + ":" + std::to_string(place.column),
                  sentenceOf(text, facts));
    // The numbers are in the file name's text already; they are kept apart here for runInfo, whose
    // JSON gives them as fields.
    error.place = Message::Place{faultReasonName(facts.reason), place.line, place.column};
    return error;
}

}  // namespace xpmtool
