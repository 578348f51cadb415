// x11_libxpm_test.cpp: X11 reading (fltLoadWith with FLT_READ_X11) against libXpm, pixel
// for pixel in RGBA: on a real X server (the fixture xserver), and with libXpm's color
// names resolved through the tests' own parse of X11's rgb.txt; each on a table of
// hand-written cases and on the real icons of fvwm-icons.
#include "support/file_info.h"
#include "support/libxpm_reference.h"
#include "support/load_capture.h"
#include "support/read_options.h"
#include "support/test_support.h"
#include "support/xserver_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

using Rgba = XpmRgba;

// Compares X11 reading with two references, pixel by pixel in RGBA. compare() takes libXpm's image
// with its color names resolved by the test support, and counts on the side how far the plain load
// differs, which is printed but never fails a test. againstServer() takes what a real X server
// made of the file, including its refusals, which the filter has to answer in a set way. The tests
// feed both with written tables, generated files and installed icons; the server tests first write
// their files, hand the whole list over in one call, and pair results with paths by index.
struct Outcome {
    bool libxpmReads = false;
    int x11Differences = 0;        // pixels where X11 reading differs from libXpm
    int contractDifferences = -1;  // the same for fltLoad; -1 when it fails the file
};

// Reads the file with libXpm and with both readings of the filter; every difference of
// X11 reading fails the test.
Outcome compare(const std::string &path) {
    Outcome result;
    LibXpmImage image;
    // A file libXpm refuses returns with libxpmReads false and no failure; the caller decides
    // whether that is acceptable.
    if (!readWithLibXpm(path, image)) return result;
    result.libxpmReads = true;
    const bool palette = image.colors <= 256;

    char names[4096];
    XpmReadOptions options = readOptions(FLT_READ_X11, names, sizeof names);
    LoadCapture c;
    c.rowBytes = image.width * (palette ? 1 : 4);
    EXPECT_EQ(loadInto(path, c, &options), FLT_SUCCESS);
    EXPECT_EQ(options.bitsPerPixel, palette ? 8u : 32u);
    std::set<std::string> reported;
    // The buffer holds the names one behind the other, each ended by a NUL. With "bad" and "nope"
    // in it, 9 bytes are used and the loop stops at 0 and 4.
    for (uint32_t at = 0; at < options.unknownNamesUsed; at += static_cast<uint32_t>(std::strlen(names + at)) + 1)
        reported.insert(foldedSpec(names + at));
    // The names are folded before this comparison, so spellings that fold alike count as one on
    // the filter's side.
    EXPECT_EQ(reported, image.unknown);
    EXPECT_EQ(options.unknownCount, image.unknown.size());

    LoadCapture contract;
    contract.rowBytes = image.width;
    // Loaded without options, and tried only up to 256 colors; for larger files the && skips the
    // load and contractDifferences keeps its -1.
    const bool contractReads = palette && loadInto(path, contract) == FLT_SUCCESS;
    // Moves from -1, for no reading, to 0 so that the loop below can count up from there.
    if (contractReads) result.contractDifferences = 0;
    // The expectation on the status lets the function go on, so the rows must be checked here
    // before they are indexed.
    if (c.status != FLT_SUCCESS || c.rows.size() != image.height) {
        ADD_FAILURE() << path << ": X11 reading gave " << c.status;
        // Counts each pixel as different, so a failed load cannot look like a match to a caller
        // that reads only the number.
        result.x11Differences = static_cast<int>(image.width * image.height);
        return result;
    }
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            const Rgba want = image.pixels[y * image.width + x];
            Rgba got;
            if (palette) {
                const PaletteEntry &e = c.bitmap.palette[c.rows[y][x]];
                // Transparency is marked in the reserved byte of the palette entry, so an opaque
                // entry with the same red, green and blue stays opaque.
                got = {e.red, e.green, e.blue, e.reserved == FLT_PALETTE_NONE ? 0 : 255};
            } else {
                const uint8_t *p = &c.rows[y][x * 4];
                // A 32-bit pixel lies in memory as blue, green, red, alpha, so the first three are
                // taken in reverse to give RGBA.
                got = {p[2], p[1], p[0], p[3]};
            }
            // The increment runs only for a pixel that differs. The first three are printed and
            // the rest just counted, which keeps a badly wrong file from flooding the output.
            if (got != want && ++result.x11Differences <= 3)
                ADD_FAILURE() << path << " " << x << "," << y << ": " << got[0] << " " << got[1] << " " << got[2] << " "
                              << got[3] << ", libXpm's " << want[0] << " " << want[1] << " " << want[2] << " "
                              << want[3];
            if (contractReads) {
                // The contract's reading as its hosts take it: the None color transparent.
                const PaletteEntry &e = contract.bitmap.palette[contract.rows[y][x]];
                // Here None is known only by its color value, so an opaque pixel of exactly that
                // color is taken as transparent and counted as a difference.
                const bool none = e.red == FLT_NONE_RED && e.green == FLT_NONE_GREEN && e.blue == FLT_NONE_BLUE;
                const Rgba before = {e.red, e.green, e.blue, none ? 0 : 255};
                result.contractDifferences += before != want;
            }
        }
    }
    return result;
}

class X11AgainstLibXpm : public KernelTest {};

struct Case {
    const char *name;
    const char *text;
};

// Each color line is used by at least one pixel of its case, so a color read wrongly shows up as a
// differing pixel.
const Case kCases[] = {
    {"names whose values differ",
     "/* XPM */\nstatic char *a[] = {\n\"5 1 5 1\",\n\"a c gray\",\n\"b c navy\",\n\"c c gold\",\n\"d c orange\",\n"
     "\"e c ForestGreen\",\n\"abcde\"\n};\n"},
    {"names the contract lacks",
     "/* XPM */\nstatic char *b[] = {\n\"6 1 6 1\",\n\"a c DarkGray\",\n\"b c DarkBlue\",\n\"c c blue4\",\n"
     "\"d c wheat2\",\n\"e c LightGreen\",\n\"f c Orange1\",\n\"abcdef\"\n};\n"},
    {"names of several words and keys behind them",
     "/* XPM */\nstatic char *c[] = {\n\"4 1 4 1\",\n\"a c sandy brown\",\n\"b s edge c light  sea\tgreen\",\n"
     "\"c m white c navy blue\",\n\"d m black g4 dark slate grey\",\n\"abcd\"\n};\n"},
    {"rows without commas",
     "/* XPM */\nstatic char *d[] = {\n\"3 3 3 1\"\n\"a c red\"\n\"b c #00FF00\"\n\"c c blue\"\n\"abc\"\n\"bca\"\n"
     "\"cab\"\n};\n"},
    {"#RRRGGGBBB beside the other lengths",
     "/* XPM */\nstatic char *e[] = {\n\"4 1 4 1\",\n\"a c #FFF000888\",\n\"b c #123\",\n\"c c #0000FF\",\n"
     "\"d c #123456789ABC\",\n\"abcd\"\n};\n"},
    {"an opaque 178,192,220 beside a None",
     "/* XPM */\nstatic char *f[] = {\n\"3 2 3 1\",\n\"  c None\",\n\"x c #B2C0DC\",\n\"o c NONE\",\n\" xo\",\n"
     "\"ox \"\n};\n"},
};

// A standard file of more than 256 colors, two characters per pixel, with or without a
// None among them and with a name now and then.
std::string manyColors(bool withNone) {
    const char *alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Two digits in base 62, the higher one first: 62 gives "ba" and 63 gives "bb". It holds for k
    // below 3844.
    auto code = [alphabet](int k) { return std::string{alphabet[k / 62], alphabet[k % 62]}; };
    // 40 by 20 is 800 pixels, so each of the 400 colors appears exactly twice.
    const int colors = 400, width = 40, height = 20;
    std::string t = "/* XPM */\nstatic char *many[] = {\n\"" + std::to_string(width) + " " + std::to_string(height) +
                    " " + std::to_string(colors) + " 2\",\n";
    for (int k = 0; k < colors; ++k) {
        char spec[32];
        if (withNone && k == 17)
            std::snprintf(spec, sizeof spec, "None");
        else if (k % 50 == 3)
            std::snprintf(spec, sizeof spec, "gray%d", k % 101);
        else
            std::snprintf(spec, sizeof spec, "#%02X%02X%02X", k * 5 & 255, k >> 2 & 255, 255 - (k & 255));
        t += "\"" + code(k) + " c " + spec + "\",\n";
    }
    for (int y = 0; y < height; ++y) {
        t += "\"";
        for (int x = 0; x < width; ++x) t += code((y * width + x) % colors);
        // The last row ends without a comma, the others with one.
        t += y + 1 < height ? "\",\n" : "\"\n";
    }
    return t + "};\n";
}

// A standard file of more than 256 colors, cpp characters per pixel, whose codes use
// every byte value but NUL and the quote mark in their first and second characters:
// blanks, slashes, stars, line ends and bytes above 127 among them; further characters
// count the codes on.
std::string codesOfEveryByte(int cpp) {
    // 254 values remain: NUL would end a C string, and a quote mark would end the row in the file.
    std::vector<char> bytes;
    for (int c = 1; c < 256; ++c)
        if (c != '"') bytes.push_back(static_cast<char>(c));
    const std::size_t n = bytes.size();
    std::vector<std::string> codes;
    std::set<std::string> seen;
    // The first code of each pair runs through all bytes in its first character, the second code
    // through all bytes in its second. The set drops repeats while the vector keeps the order: of
    // the 508 codes two come up twice, which leaves 506, well above the 256 of a palette.
    for (std::size_t k = 0; k < n; ++k)
        for (const std::string &code :
             {std::string{bytes[k], bytes[(k * 7 + 1) % n]}, std::string{bytes[(k * 11 + 5) % n], bytes[k]}})
            if (seen.insert(code).second) codes.push_back(code);
    // Adds characters only when cpp is above 2, writing k in base 254 shifted by the position. At
    // three characters code 300 gets bytes[302 % 254], that is bytes[48]. The first two characters
    // already make the codes distinct.
    for (std::size_t k = 0; k < codes.size(); ++k)
        for (std::size_t rest = k, at = 2; at < static_cast<std::size_t>(cpp); ++at, rest /= n)
            codes[k] += bytes[(rest + at) % n];
    const int width = 37, height = 16;
    std::string t = "/* XPM */\nstatic char *bytes[] = {\n\"" + std::to_string(width) + " " + std::to_string(height) +
                    " " + std::to_string(codes.size()) + " " + std::to_string(cpp) + "\",\n";
    for (std::size_t k = 0; k < codes.size(); ++k) {
        char spec[16];
        std::snprintf(spec, sizeof spec, "#%02X%02X%02X", unsigned(k * 3 & 255), unsigned(k >> 1 & 255),
                      unsigned(255 - (k & 255)));
        t += "\"" + codes[k] + " c " + (k == 9 ? std::string("None") : std::string(spec)) + "\",\n";
    }
    for (int y = 0; y < height; ++y) {
        t += "\"";
        // Steps through the codes five at a time. As 5 and 506 have no common factor, the first
        // 506 of the 592 pixels visit each code once; a code count divisible by 5 would leave most
        // codes unused.
        for (int x = 0; x < width; ++x) t += codes[static_cast<std::size_t>(y * width + x) * 5 % codes.size()];
        t += y + 1 < height ? "\",\n" : "\"\n";
    }
    return t + "};\n";
}

TEST_F(X11AgainstLibXpm, TableOfCases) {
    std::vector<std::pair<std::string, std::string>> cases;
    // The written cases and the generated ones go into one list, so that all of them run through
    // the same checks.
    for (const Case &k : kCases) cases.emplace_back(k.name, k.text);
    cases.emplace_back("more than 256 colors", manyColors(false));
    cases.emplace_back("more than 256 colors with None", manyColors(true));
    for (int cpp : {2, 3, 7})
        cases.emplace_back("more than 256 colors, codes of every byte, " + std::to_string(cpp) + " characters",
                           codesOfEveryByte(cpp));
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        const Outcome o = compare(fixture("case.xpm", text));
        // A written case has to be readable by libXpm, otherwise it compares nothing; this ends
        // the test, unlike the icon test, which passes over such files.
        ASSERT_TRUE(o.libxpmReads);
        EXPECT_EQ(o.x11Differences, 0);
        // Printed for information only. "fails" also appears for files of more than 256 colors,
        // for which compare() does not try the plain load.
        std::cout << "case '" << name << "': contract reading "
                  << (o.contractDifferences < 0 ? std::string("fails")
                                                : std::to_string(o.contractDifferences) + " pixels differ")
                  << ", X11 reading " << o.x11Differences << "\n";
    }
}

// The icons of a Debian package, installed by the test command, as both read them.
TEST_F(X11AgainstLibXpm, RealIconsOfFvwmIcons) {
    const std::filesystem::path dir = "/usr/share/pixmaps/fvwm";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << "fvwm-icons is not installed";
    int files = 0, both = 0, contractEqual = 0, contractFails = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".xpm") continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        const Outcome o = compare(entry.path().string());
        // Without libXpm's image there is no reference, so the file counts in files but not in
        // both.
        if (!o.libxpmReads) continue;
        ++both;
        EXPECT_EQ(o.x11Differences, 0);
        // A refused file has -1 here, so it adds to contractFails and not to contractEqual.
        contractEqual += o.contractDifferences == 0;
        contractFails += o.contractDifferences < 0;
    }
    // Guards against a run that finds too few icons to mean anything.
    EXPECT_GT(both, 300);
    std::cout << files << " files, " << both << " read by libXpm; X11 reading equals it on every one, the "
              << "contract's reading on " << contractEqual << " (" << contractFails << " refused)\n";
}

// X11 reading's probe of a file: the depth it reports, 0 when it refuses the file.
uint32_t x11Probe(const std::string &path) {
    const int32_t handle = openFile(path, KRN_OPEN_READ);
    EXPECT_GT(handle, 0);
    FileInfo info{};
    XpmReadOptions options = readOptions(FLT_READ_X11);
    // The depth is read from the options only after success, which lets 0 stand for a refusal.
    const bool taken = infoWithOnHandle(handle, info, &options) == FLT_SUCCESS;
    // The handle is opened here, so it is closed here whether or not the probe took the file.
    EXPECT_EQ(krnClose(handle), 0);
    return taken ? options.bitsPerPixel : 0;
}

// X11 reading of a file in RGBA, as compare() takes it; false when the load fails.
// The names it reports go into *reported.
bool x11Pixels(const std::string &path, unsigned width, std::vector<Rgba> *out, std::set<std::string> *reported,
               uint32_t *unknownCount) {
    char names[4096];
    XpmReadOptions options = readOptions(FLT_READ_X11, names, sizeof names);
    LoadCapture c;
    // Rows as wide as the probe's depth makes them (a file it refuses, as for 8 bits).
    const uint32_t bits = x11Probe(path);
    // A width of 40 gives rows of 160 bytes when the probe says 32 bits, and of 40 bytes when it
    // says 8 or refuses.
    c.rowBytes = std::size_t{width} * (bits == 0 ? 1 : bits / 8);
    // Returns before any output is written, so after a failure the caller's list, names and count
    // are as it set them.
    if (loadInto(path, c, &options) != FLT_SUCCESS) return false;
    for (uint32_t at = 0; at < options.unknownNamesUsed; at += static_cast<uint32_t>(std::strlen(names + at)) + 1)
        reported->insert(names + at);
    *unknownCount = options.unknownCount;
    const bool palette = options.bitsPerPixel == 8;
    // Rows are appended one after another, so pixel x of row y lands at y * width + x, provided
    // each captured row is as wide as asked.
    for (const std::vector<uint8_t> &row : c.rows) {
        for (unsigned x = 0; x < width; ++x) {
            if (palette) {
                const PaletteEntry &e = c.bitmap.palette[row[x]];
                out->push_back({e.red, e.green, e.blue, e.reserved == FLT_PALETTE_NONE ? 0 : 255});
            } else {
                const uint8_t *p = &row[x * 4];
                out->push_back({p[2], p[1], p[0], p[3]});
            }
        }
    }
    return true;
}

// A file against the server: where it makes an image, X11 reading probes it and gives
// the same pixels (of a pixel the shape mask leaves out, only its transparency) and
// reports nothing; where the server refuses it for a color it cannot use
// (XpmColorFailed), X11 reading reads it and names the colors it lacks; any other
// refusal, X11 reading's probe refuses the file. The number of differing pixels, or -1
// for a different outcome.
// When the caller knows what X11 reading reports, *unknown holds it.
int againstServer(const std::string &path, const ServerImage &want, const std::set<std::string> *unknown = nullptr) {
    // The value of libXpm's XpmColorFailed, the one refusal after which X11 reading is still
    // expected to load the file.
    constexpr int kColorFailed = -4;
    std::vector<Rgba> got;
    std::set<std::string> reported;
    uint32_t count = 0;
    // The width is raised to at least 1, so that a refused file with a width of 0 is still tried
    // with a row size that is not zero.
    const bool read = x11Pixels(path, std::max(want.width, 1u), &got, &reported, &count);
    const bool probed = x11Probe(path) != 0;
    if (!want.image && want.status != kColorFailed) {
        EXPECT_FALSE(probed) << path << ": the server's status " << want.status;
        // Agreeing with the refusal is the right outcome here and returns 0, the same as an image
        // without differences.
        return probed ? -1 : 0;
    }
    EXPECT_TRUE(probed) << path;
    // What is left without an image failed for a color alone, so the probe and the load both have
    // to succeed.
    if (!want.image) {
        EXPECT_TRUE(read) << path << ": the server's status " << want.status;
        // With a set given, names and count must match it exactly, and an empty set demands that
        // nothing is reported. Without one, a single reported color is enough.
        if (unknown != nullptr) {
            EXPECT_EQ(reported, *unknown) << path;
            EXPECT_EQ(count, unknown->size()) << path;
        } else if (want.status == kColorFailed) {
            EXPECT_GT(count, 0u) << path << ": nothing reported";
        }
        return read ? 0 : -1;
    }
    // The size is checked before the loop, which indexes both lists with the same i.
    if (!read || got.size() != want.pixels.size()) {
        ADD_FAILURE() << path << ": X11 reading gave " << (read ? "another size" : "a failure");
        return -1;
    }
    // The server made an image, so it found a usable color for each line, and a name reported as
    // unknown would contradict it.
    EXPECT_EQ(count, 0u) << path << ": the server knows every color";
    int differences = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Rgba &w = want.pixels[i];
        // Where the server's pixel is transparent only the alpha has to agree, since its color is
        // masked out; elsewhere all four values must.
        const bool same = w[3] == 0 ? got[i][3] == 0 : got[i] == w;
        if (!same && ++differences <= 3)
            ADD_FAILURE() << path << " pixel " << i << ": " << got[i][0] << " " << got[i][1] << " " << got[i][2] << " "
                          << got[i][3] << ", the server's " << w[0] << " " << w[1] << " " << w[2] << " " << w[3];
    }
    return differences;
}

class X11AgainstTheServer : public KernelTest {};

struct ServerCase {
    const char *name;
    std::vector<std::string> lines;  // color lines; the file is rowOfColorLines of them
    bool refused = false;            // the server refuses the file (XpmColorFailed)
    std::set<std::string> unknown;   // what X11 reading reports
};

// For a refused case the set is the complete expected report. In "no key gives a color" only the c
// value is named and not the g value behind it, and a line that has no usable color key or ends in
// a bare one is refused with nothing to name.
const ServerCase kServerCases[] = {
    {"names keep their spaces, without regard to case",
     {"a c pale turquoise", "b c PaleTurquoise", "c c paleturquoise", "d c Pale\t  TURQUOISE", "e c dark grey",
      "f c DarkGrey", "g c gray50", "h c GREY50"},
     false,
     {}},
    {"no pale turquoise 4", {"a c pale turquoise 4", "b c red"}, true, {"pale turquoise 4"}},
    {"no light golden rod yellow", {"a c light golden rod yellow"}, true, {"light golden rod yellow"}},
    {"no gray 50", {"a c gray 50"}, true, {"gray 50"}},
    {"no DebianRed, which only Debian's rgb.txt has", {"a c DebianRed"}, true, {"DebianRed"}},
    {"names the server knows beside rgb.txt",
     {"a c crimson", "b c rebecca purple", "c c WebGray", "d c x11 maroon", "e c Teal", "f c gray", "g c web grey"},
     false,
     {}},
    {"keys the server falls back to, c then g, g4, m",
     {"a c nosuchcolor m white", "b c #12345 g4 black", "c c bad g #0000FF g4 #00FF00 m red",
      "d m red g4 #00FF00 g bad c bad", "e c bad g bad g4 bad m #FF00FF", "f g bad m blue", "g c bad m None",
      "h s edge c bad m white", "i m red c"},
     false,
     {}},
    {"the last value of a key counts", {"a c red c bad"}, true, {"bad"}},
    {"no key gives a color", {"a c bad g #1234 m"}, true, {"bad"}},
    {"a line of s alone", {"a s edge", "b c red"}, true, {}},
    {"a key at the end of its line", {"a c red c"}, true, {}},
    {"rgb: and rgbi:",
     {"a c rgb:00/ff/00", "b c rgb:f/0/0", "c c RGB:80/80/80", "d c rgbi:1/1/0", "e c rgbi:0.5/0/0", "f c rgb:8/8/8",
      "g c rgb:f/ff/fff", "h c Rgb:1234/5678/9abc", "i c rgbi:.25/+0.5/1e-1", "j c rgbi:0.3/0.7/0.0001",
      "k c rgb:0/80/0/", "l c rgbi:-0.5/1e-300/0.99999", "m c RGBI:0.04/0.5/0.96"},
     false,
     {}},
    {"rgb: of five digits", {"a c rgb:12345/0/0"}, true, {"rgb:12345/0/0"}},
    {"rgb: of two components", {"a c rgb:ff/ff"}, true, {"rgb:ff/ff"}},
    {"rgbi: with a blank inside", {"a c rgbi:0.5 /0/0"}, true, {"rgbi:0.5 /0/0"}},
};

TEST_F(X11AgainstTheServer, TableOfCases) {
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < std::size(kServerCases); ++k)
        paths.push_back(fixture("server" + std::to_string(k) + ".xpm", rowOfColorLines(kServerCases[k].lines)));
    const std::vector<ServerImage> server = readOnServer(paths);
    // Results are paired with cases by position, so a list of another length would match files
    // with the wrong readings.
    ASSERT_EQ(server.size(), paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(kServerCases[k].name);
        // Checks the server against the table first, so that a change on its side is reported as
        // such and not blamed on the filter.
        EXPECT_EQ(server[k].image, !kServerCases[k].refused) << "the server's reading changed";
        EXPECT_EQ(againstServer(paths[k], server[k], &kServerCases[k].unknown), 0);
    }
}

// Whole files: the server's header test and the syntaxes beside C's.
struct ServerFile {
    const char *name;
    std::string text;
    bool image;  // the server reads it
};

// The refusals are recorded only as true or false; againstServer() tells a color failure from a
// rejected header or syntax by the status.
const ServerFile kServerFiles[] = {
    {"XPM2", "! XPM2\n! a comment\n3 2 3 1\na c red\nb c pale turquoise\nc c None\nabc\ncba\n", true},
    {"XPM2 in lines of CR LF, the last without", "! XPM2\r\n2 1 2 1\r\na c red\r\nb c blue\r\nab", true},
    {"XPM2 in Lisp",
     "; XPM2 Lisp\n; a comment\n(setq plaid '(\n\"2 2 2 1\" ; the values\n\"a c red\"\n\"b c #0000FF\"\n"
     "\"ab\"\n\"ba\"))\n",
     true},
    {"a header of another first word", "! XPM\n\"2 1 2 1\",\n\"a c red\",\n\"b c blue\",\n\"ab\"\n", true},
    {"a header comment left open", "/* XPM\n\"2 1 2 1\",\n\"a c red\",\n\"b c blue\",\n\"ab\"\n", true},
    {"a header of tabs and a vertical tab", "\t/*\vXPM\t*/\n\"1 1 1 1\",\n\"a c red\",\n\"a\"\n", true},
    {"a word between the comment and XPM", "/* foo XPM */\n\"1 1 1 1\",\n\"a c red\",\n\"a\"\n", false},
    {"xpm in lower case", "/* xpm */\n\"1 1 1 1\",\n\"a c red\",\n\"a\"\n", false},
    {"a line break before the header", "\n/* XPM */\n\"1 1 1 1\",\n\"a c red\",\n\"a\"\n", false},
    {"no blank behind the comment's opener", "/*XPM*/\n\"1 1 1 1\",\n\"a c red\",\n\"a\"\n", false},
    {"XPM2 with a word behind it", "x XPM2 foo\n1 1 1 1\na c red\na\n", false},
    {"XPM1",
     "#define icon_format 1\n#define icon_width 3\n#define icon_height 2\n#define icon_ncolors 3\n"
     "#define icon_chars_per_pixel 2\nstatic char *icon_colors[] = {\n\"``\", \"None\",\n\"a \", \"red\",\n"
     "\"b \", \"pale turquoise\"\n};\nstatic char *icon_pixels[] = {\n\"``a b \",\n\"b a ``\"\n};\n",
     true},
    {"XPM1 with a color it lacks",
     "#define i_format 1\n#define i_width 1\n#define i_height 1\n#define i_ncolors 1\n#define i_chars_per_pixel 1\n"
     "static char *i_colors[] = {\"a\", \"c blue\"};\nstatic char *i_pixels[] = {\"a\"};\n",
     false},
    {"XPM1 with its hotspot among the values",
     "#define i_format 1\n#define i_x_hot 0\n#define i_width 1\n#define i_height 1\n#define i_ncolors 1\n"
     "#define i_chars_per_pixel 1\nstatic char *i_colors[] = {\"a\", \"red\"};\nstatic char *i_pixels[] = {\"a\"};\n",
     false},
};

TEST_F(X11AgainstTheServer, HeadersAndSyntaxes) {
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < std::size(kServerFiles); ++k)
        paths.push_back(fixture("syntax" + std::to_string(k) + ".xpm", kServerFiles[k].text));
    const std::vector<ServerImage> server = readOnServer(paths);
    ASSERT_EQ(server.size(), paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(kServerFiles[k].name);
        EXPECT_EQ(server[k].image, kServerFiles[k].image) << "the server's reading changed";
        // No set of names is passed, so a file refused for a color only has to report at least
        // one.
        EXPECT_EQ(againstServer(paths[k], server[k]), 0);
    }
}

// Every name of X11 reading's table, and intensities all over the range, in one file
// each, against the server.
TEST_F(X11AgainstTheServer, EveryNameAndIntensities) {
    std::vector<std::string> names;
    // The names are taken from the text of the header, so a name added to the table is tested
    // without touching this file. If it cannot be opened the list stays empty, and the check on
    // the count fails.
    std::ifstream table(std::string(XPMFILTER_SOURCE_DIR) + "/reader/x11_color_table.h");
    // An entry must start with exactly four spaces, a brace and a quote mark, six characters in
    // all, and the name runs from there to the next quote mark. Entries laid out differently would
    // be skipped without notice.
    for (std::string line; std::getline(table, line);)
        if (line.rfind("    {\"", 0) == 0) names.push_back(line.substr(6, line.find('"', 6) - 6));
    ASSERT_GT(names.size(), 700u);
    std::vector<std::string> specs = names;
    // 201 triples of intensities. The first rises evenly, the second visits the same steps in
    // another order, as 37 and 201 have no common factor, and the third is cubed, which crowds it
    // towards 0. For k = 100 they are 0.5, 0.41 and 0.125. Seventeen digits are enough to give
    // back the same double.
    for (int k = 0; k <= 200; ++k) {
        char spec[96];
        std::snprintf(spec, sizeof spec, "rgbi:%.17g/%.17g/%.17g", k / 200.0, (k * 37 % 201) / 200.0,
                      std::pow(k / 200.0, 3));
        specs.push_back(spec);
    }
    const char *alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Two base 62 digits reach 3844 codes; more specs than that would index past the alphabet.
    auto code = [alphabet](std::size_t k) { return std::string{alphabet[k / 62], alphabet[k % 62]}; };
    std::vector<std::string> lines;
    std::string row;
    for (std::size_t k = 0; k < specs.size(); ++k) {
        lines.push_back(code(k) + " c " + specs[k]);
        // One pixel per spec in a single row, so pixel number i in a failure message is also entry
        // i of specs.
        row += code(k);
    }
    lines.push_back(row);
    const std::string path = fixture(
        "names.xpm", xpmText(std::to_string(specs.size()) + " 1 " + std::to_string(specs.size()) + " 2", lines));
    const std::vector<ServerImage> server = readOnServer({path});
    ASSERT_EQ(server.size(), 1u);
    // One color the server cannot use makes it refuse the whole file, so this asserts that it
    // knows each name in the table.
    ASSERT_TRUE(server[0].image);
    EXPECT_EQ(againstServer(path, server[0]), 0);
}

// The icons of fvwm-icons, which the test command installs, against the server.
TEST_F(X11AgainstTheServer, RealIconsOfFvwmIcons) {
    const std::filesystem::path dir = "/usr/share/pixmaps/fvwm";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << "fvwm-icons is not installed";
    std::vector<std::string> paths;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".xpm") paths.push_back(entry.path().string());
    // A directory is listed in no set order; sorting makes the order of files and messages the
    // same on each run.
    std::sort(paths.begin(), paths.end());
    const std::vector<ServerImage> server = readOnServer(paths);
    ASSERT_EQ(server.size(), paths.size());
    int images = 0;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        // Only files the server turned into images are counted, while refused ones are still
        // checked, against the outcome that their status demands.
        images += server[k].image;
        EXPECT_EQ(againstServer(paths[k], server[k]), 0);
    }
    // Keeps the test from passing on refusals alone or on a nearly empty directory.
    EXPECT_GT(images, 300);
    std::cout << paths.size() << " files, " << images << " read by the server; X11 reading equals it on each\n";
}

}  // namespace
