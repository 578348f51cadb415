// loader_model_test.cpp: fltLoad and fltInfo against a plain step-by-step model of the
// header probe, the character reader, the colors section and the pixel rows, on random
// and mangled files.
#include <xpmfilter/xpmfilter.h>
#include "kernel/krn_testing.h"
#include "reader/color_spec.h"
#include "reader/probe.h"
#include "support/file_info.h"
#include "support/load_capture.h"
#include "support/test_support.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace testsupport;
using namespace xpmfilter;

namespace {

// What a load gives the host, as the model works it out.
struct Outcome {
    StatusCode status = 0;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint32_t> flags;
    std::vector<int32_t> indices;
    std::vector<std::vector<int>> palette;  // {red, green, blue} per entry; empty: none
    bool paletteRefCleared = false;
    int64_t reads = 0;  // one-byte reads of the file
};

// The file one byte per read, comments outside strings dropped; the byte behind a
// comment and a pushed-back byte are delivered without being looked at.
class ModelReader {
public:
    // failAt: the one read (counted from 1) that fails, as a read error; 0 for none.
    ModelReader(std::string_view bytes, int64_t failAt) : bytes_(bytes), failAt_(failAt) {}
    // This counts attempts, so a read that fails and a read that finds the end of the file are
    // both included.
    int64_t reads() const { return reads_; }

    int get() {
        if (pushedBack_ != -2) {
            int c = pushedBack_;
            pushedBack_ = -2;
            return c;
        }
        int c = raw();
        if (c < 0) return -1;
        if (c == '"') {
            inQuote_ ^= 1;
            return c;
        }
        if (inQuote_ == 0 && c == '/') {
            int next = raw();
            if (next < 0) return -1;
            if (next != '*') {
                pushedBack_ = next;
                return '/';
            }
            int a = raw();
            if (a < 0) return -1;
            int b = raw();
            if (b < 0) return -1;
            while (!(a == '*' && b == '/')) {
                a = b;
                b = raw();
                if (b < 0) return -1;
            }
            // The byte behind the comment goes out raw: a quote mark here leaves inQuote_ alone,
            // and a slash here does not start a second comment.
            return raw();
        }
        return c;
    }

private:
    int raw() {
        // reads_ is already 1 on the first read, so failAt_ 0 matches nothing. The failing read
        // leaves pos_ where it was, so a caller that reads on gets the same byte next.
        if (++reads_ == failAt_) return -1;
        // The cast to uint8_t keeps a 0xFF byte at 255, apart from the -1 that means the end.
        return pos_ < bytes_.size() ? static_cast<uint8_t>(bytes_[pos_++]) : -1;
    }
    std::string_view bytes_;
    std::size_t pos_ = 0;
    int64_t reads_ = 0;
    int64_t failAt_;
    int inQuote_ = 0;
    int pushedBack_ = -2;
};

bool blank(int c) { return c == ' ' || c == '\t'; }

// The C string that a code field or a collected text holds: up to its first NUL.
std::string cString(const std::string &s) { return std::string(s.c_str()); }
std::string lowerAscii(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Keeps the result next to its reader, so that each return through finish also records how many
// reads had been made by then.
struct Loaded {
    Outcome out;
    ModelReader reader;
    Loaded(std::string_view bytes, int64_t failAt) : reader(bytes, failAt) {}
    Outcome &finish(StatusCode status) {
        out.status = status;
        out.reads = reader.reads();
        return out;
    }
};

// The host's rowCallback returns stopWith for row stopAt (-1: never) and 1 otherwise.
struct Stop {
    // Rows count from 0, so -1 matches none of them.
    int32_t at = -1;
    StatusCode with = 1;
};

// Works through the file in the order values string, colors, rows. Until the first string is
// complete a failure is FLT_INVALID_PARAMETER, values that cannot be loaded give
// FLT_UNSUPPORTED_FORMAT, and a file that breaks off or names an unknown code after that gives
// FLT_CORRUPT_DATA. What was stored in the outcome before a failure stays in it.
Outcome modelLoad(std::string_view bytes, int64_t failAt, Stop stop) {
    Loaded l(bytes, failAt);
    ModelReader &r = l.reader;
    int c;
    do {
        c = r.get();
        if (c < 0) return l.finish(FLT_INVALID_PARAMETER);
    } while (c != '"');
    std::string text;
    c = r.get();
    // c is one character ahead of text. With 80 characters collected it holds the 81st, which has
    // to be the closing quote mark, so a string of 80 passes and one of 81 is refused.
    while (c != -1 && text.size() < 80) {
        if (c == '"') break;
        text += static_cast<char>(c);
        c = r.get();
    }
    if (c != '"') return l.finish(FLT_INVALID_PARAMETER);
    int32_t width = 0, height = 0, cpp = 0;
    uint32_t numColors = 0;
    // c_str() makes the scan end at a NUL inside the string.
    xpmScanValues(text.c_str(), &width, &height, &numColors, &cpp);
    if (numColors == 0 || cpp < 1) return l.finish(FLT_UNSUPPORTED_FORMAT);
    // Above 256 colors there is no palette: the table then maps codes to byte values, and a pixel
    // is made of several codes. 256 colors give 1 byte per pixel, 257 give 2, 65536 give 3 and
    // 2147483647 give 4.
    const bool direct = numColors > 256;
    const int bpp = numColors <= 256 ? 1 : numColors <= 65535 ? 2 : numColors < 2147483647u ? 3 : 4;
    const int lines = direct ? 256 : static_cast<int>(numColors);
    if (direct) {
        // The file's own count is dropped here, so 9 characters per code passes with 257 colors
        // but is refused with 256.
        cpp = 2;
    } else if (cpp > 7) {
        return l.finish(FLT_UNSUPPORTED_FORMAT);
    }
    // Zero is allowed: height 0 succeeds without rows, and width 0 delivers empty rows that still
    // need their opening quote marks.
    if (width < 0 || height < 0) return l.finish(FLT_UNSUPPORTED_FORMAT);

    struct Entry {
        std::string code;
        uint8_t index;
    };
    std::vector<Entry> table;  // newest last
    // Entries start black, and a line whose keys all begin with 's' leaves its entry so.
    std::vector<std::vector<int>> pal(static_cast<std::size_t>(lines), {0, 0, 0});
    for (int i = 0; i < lines; ++i) {
        do {
            c = r.get();
            if (c < 0) return l.finish(FLT_CORRUPT_DATA);
        } while (c != '"');
        std::string code;
        // The result of get() is not checked here, so a -1 becomes the character 0xFF. At the end
        // of the file the loop below then reports the failure; after a single failed read the load
        // goes on.
        for (int k = 0; k < cpp; ++k) code += static_cast<char>(r.get());
        // Codes are compared as C strings, so two codes that differ only behind a NUL are the same
        // code.
        code = cString(code);
        do {
            c = r.get();
            if (c < 0) return l.finish(FLT_CORRUPT_DATA);
        } while (blank(c));
        // One round per key and color. On entry c already holds the first character of the key, or
        // -1 if the read before it failed.
        for (;;) {
            // A key keeps two characters, and the read after the loop drops the one that ended it.
            // "ccc" gives "cc" and loses its third 'c'; a fourth would already start the color. A
            // quote mark has no special meaning here.
            std::string key;
            while (!blank(c) && c != -1 && key.size() < 2) {
                key += static_cast<char>(c);
                c = r.get();
            }
            c = r.get();
            if (c < 0) return l.finish(FLT_CORRUPT_DATA);
            while (blank(c)) {
                c = r.get();
                if (c < 0) return l.finish(FLT_CORRUPT_DATA);
            }
            // At most 39 characters are kept. The 40th stays in c and, unless the key began with
            // 'c', becomes the start of the next key.
            std::string spec;
            while (!blank(c) && c != '"' && c != -1 && spec.size() < 39) {
                spec += static_cast<char>(c);
                c = r.get();
            }
            while (blank(c)) c = r.get();
            // The first letter alone decides, so "ccc" acts like "c". The key is empty if c was -1
            // on entry.
            const char first = key.empty() ? '\0' : key[0];
            if (first == 's') {
                if (c == '"') break;
                continue;
            }
            // Gray stands in for a color that clrParseSpec refuses. "none", in upper or lower
            // case, is tested first and has a fixed color of its own.
            std::vector<int> rgb = {128, 128, 128};
            ColorValue value;
            if (lowerAscii(cString(spec)) == "none")
                rgb = {178, 192, 220};
            else if (clrParseSpec(spec.c_str(), &value))
                rgb = {value.red, value.green, value.blue};
            // A later key on the same line overwrites the color of an earlier one, until a key
            // beginning with 'c' ends the line: "m blue c red" and "c red m blue" both give red.
            if (!direct) pal[static_cast<std::size_t>(i)] = rgb;
            // A line with several keys adds its code several times, with the same index, so
            // lookups are not changed by it. The index fits a byte because lines is at most 256.
            table.push_back({code, static_cast<uint8_t>(i)});
            if (first == 'c') {
                while (c != '"' && c != -1) c = r.get();
                break;
            }
            if (c == '"') break;
        }
    }
    // The palette is handed over after the last color line, so a load that fails in the colors
    // section has neither a palette nor a cleared reference.
    if (direct)
        l.out.paletteRefCleared = true;
    else
        l.out.palette = pal;

    auto lookup = [&table](const std::string &code, uint8_t &index) {
        const std::string key = cString(code);
        for (auto e = table.rbegin(); e != table.rend(); ++e)
            if (e->code == key) {
                index = e->index;
                return true;
            }
        return false;
    };
    // One buffer serves all rows, without padding at the end. A delivered row has had all its
    // bytes set again, so nothing is left over from the row before.
    std::vector<uint8_t> row(static_cast<std::size_t>(width) * bpp);
    for (int32_t y = 0; y < height; ++y) {
        do {
            c = r.get();
            if (c < 0) return l.finish(FLT_CORRUPT_DATA);
        } while (c != '"');
        std::size_t at = 0;
        // Pixels are counted in characters, so a quote mark among them is part of a code and does
        // not end the row. With 65536 colors a pixel takes six characters, looked up as three
        // codes and stored in that order.
        for (int32_t x = 0; x < width; ++x) {
            std::string groups[4];
            const int count = direct ? bpp : 1;
            const int chars = direct ? 2 : cpp;
            for (int g = 0; g < count; ++g)
                for (int k = 0; k < chars; ++k) {
                    c = r.get();
                    if (c < 0) return l.finish(FLT_CORRUPT_DATA);
                    groups[g] += static_cast<char>(c);
                }
            for (int g = 0; g < count; ++g)
                if (!lookup(groups[g], row[at++])) return l.finish(FLT_CORRUPT_DATA);
        }
        // The rest of the row is skipped up to a comma. If the comma is missing, this runs on into
        // the next row's string, or to the end of the file after the last row, which is no
        // failure.
        do c = r.get();
        while (c != ',' && c != -1);
        l.out.rows.push_back(row);
        // Three rows get 7, 3 and 11; a single row is both first and last and gets 15.
        l.out.flags.push_back(3u | (y == 0 ? 4u : 0u) | (y == height - 1 ? 8u : 0u));
        l.out.indices.push_back(y);
        // The stopping row has already been recorded. Stopping at row 1 with -5 leaves rows 0 and
        // 1 and the status -5.
        if (y == stop.at && stop.with != 1) return l.finish(stop.with);
    }
    return l.finish(FLT_SUCCESS);
}

// The bytes of row delivery for a file, or 0 when its sizes are not worth loading.
std::size_t rowBytesOf(std::string_view bytes) {
    // No read fails here, so the sizes are those of the file even when the load itself is to meet
    // a failed read.
    ModelReader r(bytes, 0);
    int c;
    do {
        c = r.get();
        if (c < 0) return 0;
    } while (c != '"');
    std::string text;
    while ((c = r.get()) != -1 && c != '"' && text.size() < 80) text += static_cast<char>(c);
    int32_t width = 0, height = 0, cpp = 0;
    uint32_t numColors = 0;
    xpmScanValues(text.c_str(), &width, &height, &numColors, &cpp);
    // A negative height is let through, since the load must refuse it without needing a row size.
    if (width < 0 || width > 4096 || height > 4096) return 0;
    const int bpp = numColors <= 256 ? 1 : numColors <= 65535 ? 2 : numColors < 2147483647u ? 3 : 4;
    // The extra 1 keeps width 0 apart from the 0 that means skip; the caller takes it off again.
    // Width 3 with 257 colors gives 7, for rows of 6 bytes.
    return static_cast<std::size_t>(width) * bpp + 1;
}

Outcome libraryLoad(const std::string &bytes, std::size_t rowBytes, int64_t failAt, Stop stop) {
    LoadCapture c;
    c.rowBytes = rowBytes;
    c.stopAtRow = stop.at;
    c.stopWith = stop.with;
    const std::string path = fixture("model.xpm", bytes);
    // The reset comes after the file is written and before the failing read is set, so that the
    // count taken below belongs to this load.
    krnTestReset();
    krnTestFailNth(KRN_OP_READ, failAt);
    loadInto(path, c);
    Outcome out;
    out.status = c.status;
    out.rows = c.rows;
    out.flags = c.flags;
    out.indices = c.indices;
    out.palette = c.paletteRgb();
    // This matches the model only as long as LoadCapture starts with a paletteRef other than 0.
    out.paletteRefCleared = c.bitmap.paletteRef == 0;
    out.reads = krnTestCallCount(KRN_OP_READ);
    return out;
}

// Random files close to the format: codes and keys drawn from characters that matter
// to the reader (blanks, quote marks, slashes, stars, commas, NUL, 0xFF), comments in
// and between lines, then a few bytes changed, put in or taken out.
class FileMaker {
public:
    // The seed fixes the series of draws, so one draw more or less in the code below changes the
    // files that follow.
    explicit FileMaker(uint32_t seed) : rng_(seed) {}

    std::string make() {
        const bool direct = pick(8) == 0;
        const int width = pick(4), height = pick(4);
        const int cpp = direct ? 2 : maybe(6) ? 4 + pick(4) : 1 + pick(3);
        // The counts lie on both sides of the steps from 2 to 3 and from 3 to 4 bytes per pixel.
        static constexpr uint32_t kDirectCounts[] = {257, 65535, 65536, 16777215, 2147483647u, 4294967295u};
        const uint32_t colors = direct ? kDirectCounts[pick(6)] : 1u + static_cast<uint32_t>(pick(5));
        std::string t = maybe(2) ? "/* XPM */\nstatic char *x[] = {\n" : junk();
        // One header in six gives a count from 0 to 8 that need not fit the codes, which also
        // reaches the refusals of 0 and 8.
        t += "\"" + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(colors) + " " +
             std::to_string(maybe(6) ? pick(9) : cpp) + "\",\n";
        std::vector<std::string> codes;
        const int lines = direct ? 256 : static_cast<int>(colors);
        for (int i = 0; i < lines; ++i) {
            std::string code = direct ? std::string{char('A' + i / 16), char('A' + i % 16)} : randomCode(cpp);
            codes.push_back(code);
            t += between() + "\"" + code + colorKeys() + "\"" + (maybe(8) ? "" : ",") + "\n";
        }
        const int groups = !direct ? 1 : colors <= 65535 ? 2 : colors < 2147483647u ? 3 : 4;
        for (int y = 0; y < height; ++y) {
            t += between() + "\"";
            for (int x = 0; x < width * groups; ++x)
                t += maybe(12) ? randomCode(cpp) : codes[static_cast<std::size_t>(pick(lines))];
            // Extra characters before the closing quote mark are skipped by the loader, but a
            // comma among them ends the row early.
            if (maybe(4)) t += junk();
            t += "\"" + std::string(y + 1 < height || maybe(3) ? "," : "") + "\n";
        }
        t += maybe(2) ? "};\n" : "";
        // The check for an empty text is needed because mangle may cut everything away, and
        // pick(0) would divide by zero.
        for (int n = pick(4); n > 0 && !t.empty(); --n) mangle(t);
        return t;
    }

    // The number can lie beyond the last read that the load makes, in which case no read fails.
    int64_t readToFail(std::size_t size) { return maybe(5) ? 1 + pick(static_cast<int>(size) + 2) : 0; }
    Stop stop() {
        static constexpr StatusCode kResults[] = {0, -5, 2, FLT_CORRUPT_DATA, 1};
        return maybe(6) ? Stop{pick(4), kResults[pick(5)]} : Stop{};
    }

private:
    // Gives 0 to n - 1, so n must be positive.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    bool maybe(int oneIn) { return pick(oneIn) == 0; }
    char codeChar() {
        static constexpr char kChars[] = {'a', 'b', ' ', '\t', '"', '/', '*', ',', '\0', '\xFF', 'c', 's', '#'};
        // Half of the draws are 'a' or 'b', so that short codes often meet a match in the table.
        // The array has no closing NUL, so sizeof is the number of characters.
        return maybe(2) ? kChars[pick(2)] : kChars[pick(sizeof kChars)];
    }
    std::string randomCode(int cpp) {
        std::string s;
        for (int k = 0; k < cpp; ++k) s += codeChar();
        return s;
    }
    std::string junk() {
        static const char *kJunk[] = {"/* c */", "/**/", "/*/ \" */", "x", ", ", "/", "  ", "\t", "*/", "\"\""};
        return kJunk[pick(sizeof kJunk / sizeof *kJunk)];
    }
    std::string between() { return maybe(4) ? junk() + "\n" : ""; }
    std::string colorKeys() {
        static const char *kKeys[] = {"c", "m", "g4", "g", "s", "ccc", "c\"", "b"};
        // Colors with a blank in them are split by the reader: after the key "g", "light blue"
        // gives the color "light", then the key "bl", and with 'u' dropped the color "e".
        static const char *kSpecs[] = {"#FF8000",    "red",    "None",          "none",    "#FFF",
                                       "light blue", "#12345", "#123456789ABC", "gray 50", "x/*y*/"};
        std::string s;
        for (int n = 1 + pick(3); n > 0; --n) {
            s += std::string(1 + pick(2), maybe(3) ? '\t' : ' ');
            s += kKeys[pick(sizeof kKeys / sizeof *kKeys)];
            s += std::string(1 + pick(2), ' ');
            // 38, 39 or 40 characters, around the 39 that the reader keeps.
            s += maybe(10) ? std::string(38 + pick(3), 'q') : kSpecs[pick(sizeof kSpecs / sizeof *kSpecs)];
        }
        return s + (maybe(5) ? " " : "");
    }
    void mangle(std::string &t) {
        const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(t.size())));
        switch (pick(4)) {
            case 0: t[at] = codeChar(); break;
            case 1: t.insert(at, 1, codeChar()); break;
            case 2: t.erase(at, 1); break;
            default: t.resize(at); break;
        }
    }
    std::mt19937 rng_;
};

class LoaderModel : public KernelTest {};

TEST_F(LoaderModel, RandomAndMangledFilesLoadAsTheModelSays) {
    FileMaker maker(20261222);
    int compared = 0;
    for (int n = 0; n < 4000; ++n) {
        const std::string text = maker.make();
        // Sizes come from the mangled text, as the header may no longer say what the maker wrote.
        const std::size_t rowBytes = rowBytesOf(text);
        if (rowBytes == 0) continue;
        // Now and then one read fails somewhere in the file, as a read error would.
        const int64_t failAt = maker.readToFail(text.size());
        // And now and then the host's rowCallback stops the load at some row.
        const Stop stop = maker.stop();
        const Outcome want = modelLoad(text, failAt, stop);
        const Outcome got = libraryLoad(text, rowBytes - 1, failAt, stop);
        ++compared;
        SCOPED_TRACE("file " + std::to_string(n) + ", read " + std::to_string(failAt) + " fails, row " +
                     std::to_string(stop.at) + " gives " + std::to_string(stop.with) + ": " +
                     ::testing::PrintToString(text));
        ASSERT_EQ(got.status, want.status);
        ASSERT_EQ(got.rows, want.rows);
        ASSERT_EQ(got.flags, want.flags);
        ASSERT_EQ(got.indices, want.indices);
        // The model gives these two statuses for a refused header, before it has worked out a
        // palette to compare.
        if (want.status != FLT_UNSUPPORTED_FORMAT && want.status != FLT_INVALID_PARAMETER) {
            ASSERT_EQ(got.palette, want.palette);
            ASSERT_EQ(got.paletteRefCleared, want.paletteRefCleared);
        }
        // The number of reads is held to the model for a successful load; a failed one may stop at
        // another byte.
        if (want.status == FLT_SUCCESS) {
            ASSERT_EQ(got.reads, want.reads) << "one read per byte";
        }
    }
    // Guards against a change to the maker that would have too many files skipped, leaving the
    // test with little to compare.
    EXPECT_GT(compared, 3000);
}

// What fltInfo stores, as the model works it out; accepted false leaves FileInfo as it was.
struct ProbeOutcome {
    bool accepted = false;
    int32_t width = 0, height = 0;
    uint32_t bitsPerPixel = 0, imageSize = 0;
    // Compares the sizes as well, which works for rejected files because both sides then leave
    // them at 0.
    bool operator==(const ProbeOutcome &) const = default;
};

// Two passes over the same bytes: the first wants the opening comment at the very start, byte by
// byte, and the second starts again from the beginning with ModelReader, which drops that comment
// on its way to the first string.
ProbeOutcome modelProbe(std::string_view bytes) {
    ProbeOutcome out;
    std::size_t pos = 0;
    auto raw = [&]() { return pos < bytes.size() ? static_cast<uint8_t>(bytes[pos++]) : -1; };
    auto skipBlanks = [&]() {
        int c;
        do c = raw();
        while (blank(c));
        return c;
    };
    if (skipBlanks() != '/' || raw() != '*') return out;
    int c = skipBlanks();
    if (c != 'x' && c != 'X') return out;
    c = raw();
    if (c != 'p' && c != 'P') return out;
    c = raw();
    if (c != 'm' && c != 'M') return out;
    if (skipBlanks() != '*' || raw() != '/') return out;
    ModelReader r(bytes, 0);
    do {
        c = r.get();
        if (c < 0) return out;
    } while (c != '"');
    std::string text;
    for (;;) {
        c = r.get();
        if (c < 0) return out;
        // The quote mark is tested before the length, so 80 characters pass and an 81st rejects
        // the file.
        if (c == '"') break;
        if (text.size() == 80) return out;
        text += static_cast<char>(c);
    }
    int32_t width = 0, height = 0, cpp = 0;
    uint32_t numColors = 0;
    xpmScanValues(text.c_str(), &width, &height, &numColors, &cpp);
    // This is looser than the load: 5 colors with 8 characters per code are accepted here but
    // refused by modelLoad.
    if (numColors == 0 || cpp == 0) return out;
    out.accepted = true;
    out.width = width;
    out.height = height;
    out.bitsPerPixel = numColors <= 256 ? 8 : numColors <= 65535 ? 16 : numColors < 2147483647u ? 24 : 32;
    // Rows are rounded up to 4 bytes here, unlike the rows that the load delivers. Width 5 at 8
    // bits gives (40 + 31) >> 3 = 8 bytes, so height 2 gives 16. The unsigned arithmetic wraps for
    // huge sizes.
    out.imageSize =
        (((out.bitsPerPixel * static_cast<uint32_t>(width) + 31) >> 3) & ~3u) * static_cast<uint32_t>(height);
    return out;
}

// fltInfo on the file, with FileInfo filled with a pattern first.
ProbeOutcome libraryProbe(const std::string &bytes, bool &untouched) {
    const std::u16string name = u16(fixture("probe.xpm", bytes));
    const int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_GT(handle, 0);
    FileInfo info, pattern;
    std::memset(&pattern, 0x5C, sizeof pattern);
    info = pattern;
    ProbeOutcome out;
    out.accepted = infoOnHandle(handle, info) == FLT_SUCCESS;
    krnClose(handle);
    // Compares the whole struct, so a single changed byte shows. The result is of use for rejected
    // files.
    untouched = std::memcmp(&info, &pattern, sizeof info) == 0;
    if (out.accepted) {
        out.width = info.width;
        out.height = info.height;
        out.bitsPerPixel = info.bitsPerPixel;
        out.imageSize = info.imageSize;
        EXPECT_EQ(info.format, FLT_FORMAT_XPM);
        EXPECT_EQ(info.hostField100, 1u);
        EXPECT_EQ(info.hostField104, 0u);
    }
    return out;
}

TEST_F(LoaderModel, RandomHeadersProbeAsTheModelSays) {
    std::mt19937 rng(20261223);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    FileMaker maker(20261224);
    // Good headers draw from the first four blanks, the first three words and the first closer, so
    // the order of these arrays matters.
    const char *blanks[] = {"", " ", "\t", "  \t", "\n", " \r"};  // the first four are blanks
    const char *words[] = {"XPM", "xpm", "XpM", "XPM2", "XP M", "XPN", "X"};
    const char *closers[] = {"*/", "* /", "*", "/", "**/"};
    for (int n = 0; n < 3000; ++n) {
        // Half of the headers are well formed, the others go wrong in one place or more.
        const bool good = pick(2) == 0;
        std::string text = std::string(blanks[pick(good ? 4 : 6)]) + (good || pick(8) ? "/*" : "/ *") +
                           blanks[pick(good ? 4 : 6)] + words[pick(good ? 3 : 7)] + blanks[pick(good ? 4 : 6)] +
                           closers[good ? 0 : pick(5)];
        std::string rest = maker.make();
        // The maker's own opening comment, 9 characters long, is taken off so that the header
        // built above is the one being probed.
        const std::size_t start = rest.find("/* XPM */");
        text += start == 0 ? rest.substr(9) : rest;
        // One text in four is cut at a random length, from empty to whole, so a well-formed header
        // can still end too early.
        if (pick(4) == 0) text.resize(static_cast<std::size_t>(pick(static_cast<int>(text.size()) + 1)));
        SCOPED_TRACE(::testing::PrintToString(text));
        bool untouched = false;
        const ProbeOutcome want = modelProbe(text);
        ASSERT_EQ(libraryProbe(text, untouched), want);
        if (!want.accepted) {
            ASSERT_TRUE(untouched) << "a rejected file leaves FileInfo as it was";
        }
    }
}

}  // namespace
