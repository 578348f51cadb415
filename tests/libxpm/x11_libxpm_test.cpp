// x11_libxpm_test.cpp: X11 reading (fltLoadWith with FLT_READ_X11) against libXpm, pixel
// for pixel in RGBA, with libXpm's color names resolved through this test's own parse of
// X11's rgb.txt: a table of hand-written cases, and the real icons of fvwm-icons.
#include "support/load_capture.h"
#include "support/test_support.h"

#include <X11/xpm.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

using Rgba = std::array<int, 4>;

// rgb.txt's names without spaces and in lower case, with their colors.
const std::map<std::string, Rgba> &x11Names() {
    // The static is built on the first call, so rgb.txt is read once and later calls share the
    // same map.
    static const std::map<std::string, Rgba> names = [] {
        std::map<std::string, Rgba> out;
        // If the file cannot be opened the map stays empty, and resolve then takes each color name
        // but None for unknown.
        std::ifstream in("/usr/share/X11/rgb.txt");
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            int r, g, b;
            // Blank lines, lines starting with an exclamation mark and lines without three leading
            // numbers hold no color.
            if (line.empty() || line[0] == '!' || !(fields >> r >> g >> b)) continue;
            std::string name, word;
            while (fields >> word) name += word;
            for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Spellings such as "forest green" and "ForestGreen" share one key; if their colors
            // differed, the later line would win.
            out[name] = {r, g, b, 255};
        }
        return out;
    }();
    return names;
}

// Must fold as x11Names builds its keys, or lookups miss: "Navy Blue" becomes "navyblue". Only the
// space character is dropped, so a tab would stay in the result.
std::string folded(const std::string &spec) {
    std::string out;
    for (char c : spec)
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// #RGB to #RRRRGGGGBBBB as X11 parses them: 1 to 4 hexadecimal digits per component,
// of whose 16-bit value the high byte counts.
bool x11Hex(const std::string &spec, Rgba &out) {
    const std::size_t digits = spec.size() - 1;
    // This leaves 3, 6, 9 or 12 digits, so n below is 1 to 4 and the shift is never negative.
    if (spec[0] != '#' || digits == 0 || digits > 12 || digits % 3 != 0) return false;
    const std::size_t n = digits / 3;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string part = spec.substr(1 + k * n, n);
        // Checked before stoul, which would take a sign or leading blanks and throws when it finds
        // no digits. A false return here may leave earlier components of out already written.
        if (part.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        // The digits become the high end of 16 bits, without being repeated. In #123 the 1 becomes
        // 0x1000, whose high byte is 16, not 17; in #FFF000888 the 888 becomes 0x8880, giving 136.
        const unsigned long value = std::stoul(part, nullptr, 16) << (16 - 4 * n);
        out[k] = static_cast<int>(value >> 8);
    }
    out[3] = 255;
    return true;
}

// All four values are compared, so a None pixel must have this color as well as alpha 0.
const Rgba kNone = {178, 192, 220, 0};
// The color expected for a name that rgb.txt does not have.
const Rgba kRed = {255, 0, 0, 255};

// The color of one libXpm color-table entry as a color display takes it: c, then g, g4,
// m. *unknown receives a specification that X11 does not know.
Rgba resolve(const XpmColor &color, std::string *unknown) {
    // The first key present wins, whatever its order in the line: "m black g4 dark slate grey"
    // gives the g4 color. The symbolic name is not consulted.
    const char *spec = color.c_color ? color.c_color
                       : color.g_color ? color.g_color
                       : color.g4_color ? color.g4_color
                                        : color.m_color;
    // No pixel component read from the filter is negative, so an entry without any color counts as
    // a difference wherever it is used.
    if (spec == nullptr) return {-1, -1, -1, -1};
    const std::string s = spec;
    if (folded(s) == "none") return kNone;
    Rgba out;
    if (!s.empty() && x11Hex(s, out)) return out;
    auto at = x11Names().find(folded(s));
    // *unknown stays untouched for every color that resolves, and compare relies on that to tell
    // the two apart.
    if (at != x11Names().end()) return at->second;
    *unknown = s;
    return kRed;
}

// The other two fields mean something only when libxpmReads is true; their defaults alone would
// look like an X11 reading without differences.
struct Outcome {
    bool libxpmReads = false;
    int x11Differences = 0;       // pixels where X11 reading differs from libXpm
    // It also stays -1 for an image of more than 256 colors, for which fltLoad is not tried.
    int contractDifferences = -1;  // the same for fltLoad; -1 when it fails the file
};

// Reads the file with libXpm and with both readings of the filter; every difference of
// X11 reading fails the test.
Outcome compare(const std::string &path) {
    Outcome result;
    XpmImage image;
    std::memset(&image, 0, sizeof image);
    // Not a failure here: the caller decides whether a file that libXpm refuses matters.
    if (XpmReadFileToXpmImage(path.c_str(), &image, nullptr) != XpmSuccess) return result;
    result.libxpmReads = true;
    std::vector<Rgba> colors;
    std::set<std::string> unknown;
    for (unsigned k = 0; k < image.ncolors; ++k) {
        // A fresh string for each entry, so that a name left by an earlier color is not taken for
        // this one's.
        std::string name;
        colors.push_back(resolve(image.colorTable[k], &name));
        // Folding makes two spellings of one unknown name count once, as the check of unknownCount
        // expects.
        if (!name.empty()) unknown.insert(folded(name));
    }
    // Up to 256 colors the result is a palette index of one byte per pixel, beyond that four bytes
    // of color and alpha.
    const bool palette = image.ncolors <= 256;

    char names[4096];
    // Zeroed first, so that unknownNamesUsed is 0 and the loop over names reads nothing if the
    // load stops before filling them in.
    XpmReadOptions options{};
    options.size = sizeof options;
    options.flags = FLT_READ_X11;
    options.unknownNames = names;
    options.unknownNamesSize = sizeof names;
    LoadCapture c;
    c.rowBytes = image.width * (palette ? 1 : 4);
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void; the
    // status is therefore tested again below, before the rows are used.
    EXPECT_EQ(loadInto(path, c, &options), FLT_SUCCESS);
    EXPECT_EQ(options.bitsPerPixel, palette ? 8u : 32u);
    std::set<std::string> reported;
    // The names lie one after another, each with its terminator: for "foo" and "quux"
    // unknownNamesUsed is 9, and at takes the values 0 and 4.
    for (uint32_t at = 0; at < options.unknownNamesUsed; at += static_cast<uint32_t>(std::strlen(names + at)) + 1)
        reported.insert(folded(names + at));
    EXPECT_EQ(reported, unknown);
    EXPECT_EQ(options.unknownCount, unknown.size());

    LoadCapture contract;
    contract.rowBytes = image.width;
    // Loaded without options, this is the contract's reading; palette is tested first, so larger
    // images skip the load.
    const bool contractReads = palette && loadInto(path, contract) == FLT_SUCCESS;
    if (contractReads) result.contractDifferences = 0;
    // Without all the rows the loops below would index past the capture, so every pixel is counted
    // as different and the image is freed before the early return.
    if (c.status != FLT_SUCCESS || c.rows.size() != image.height) {
        ADD_FAILURE() << path << ": X11 reading gave " << c.status;
        result.x11Differences = static_cast<int>(image.width * image.height);
        XpmFreeXpmImage(&image);
        return result;
    }
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            const Rgba want = colors[image.data[y * image.width + x]];
            Rgba got;
            if (palette) {
                // The None entry is known by its reserved field and not by its color, which keeps
                // an opaque #B2C0DC, also 178, 192, 220, apart from it.
                const PaletteEntry &e = c.bitmap.palette[c.rows[y][x]];
                got = {e.red, e.green, e.blue, e.reserved == FLT_PALETTE_NONE ? 0 : 255};
            } else {
                // The four bytes of a pixel are blue, green, red, alpha, and are put into Rgba's
                // order here.
                const uint8_t *p = &c.rows[y][x * 4];
                got = {p[2], p[1], p[0], p[3]};
            }
            // The count goes up only for a differing pixel and goes on past 3, while the messages
            // stop there to keep the output short.
            if (got != want && ++result.x11Differences <= 3)
                ADD_FAILURE() << path << " " << x << "," << y << ": " << got[0] << " " << got[1] << " " << got[2]
                              << " " << got[3] << ", libXpm's " << want[0] << " " << want[1] << " " << want[2]
                              << " " << want[3];
            if (contractReads) {
                // The contract's reading as its hosts take it: the None color transparent.
                const PaletteEntry &e = contract.bitmap.palette[contract.rows[y][x]];
                // Here only the color tells None, so an opaque pixel of that same color is taken
                // as transparent and counts as a difference.
                const bool none = e.red == FLT_NONE_RED && e.green == FLT_NONE_GREEN && e.blue == FLT_NONE_BLUE;
                const Rgba before = {e.red, e.green, e.blue, none ? 0 : 255};
                // Only counted: differences of the contract's reading do not fail the test.
                result.contractDifferences += before != want;
            }
        }
    }
    XpmFreeXpmImage(&image);
    return result;
}

class X11AgainstLibXpm : public KernelTest {};

struct Case {
    const char *name;
    const char *text;
};

// Each text aims at one rule. In the third, the s and m keys must give way to c, and g4 to nothing
// but c and g; in the fourth, neighboring strings have no comma between them.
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
    // Two base-62 digits give 3844 distinct codes, enough for 400 colors: code(100) has the digits
    // 1 and 38 and is "bM".
    auto code = [alphabet](int k) { return std::string{alphabet[k / 62], alphabet[k % 62]}; };
    // 40 * 20 = 800 pixels running through the 400 colors in order use each color exactly twice.
    const int colors = 400, width = 40, height = 20;
    std::string t = "/* XPM */\nstatic char *many[] = {\n\"" + std::to_string(width) + " " + std::to_string(height) +
                    " " + std::to_string(colors) + " 2\",\n";
    for (int k = 0; k < colors; ++k) {
        char spec[32];
        // Names fall on k = 3, 53, 103 and so on up to 353. The remainder by 101 keeps them within
        // gray0 to gray100: 203 gives gray1.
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
        t += y + 1 < height ? "\",\n" : "\"\n";
    }
    return t + "};\n";
}

TEST_F(X11AgainstLibXpm, TableOfCases) {
    std::vector<std::pair<std::string, std::string>> cases;
    for (const Case &k : kCases) cases.emplace_back(k.name, k.text);
    cases.emplace_back("more than 256 colors", manyColors(false));
    cases.emplace_back("more than 256 colors with None", manyColors(true));
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        const Outcome o = compare(fixture("case.xpm", text));
        // Needed because compare returns quietly with 0 differences when libXpm refuses a file,
        // and the next check would then pass with nothing compared.
        ASSERT_TRUE(o.libxpmReads);
        EXPECT_EQ(o.x11Differences, 0);
        // The result of the contract's reading is printed for information and not checked.
        std::cout << "case '" << name << "': contract reading "
                  << (o.contractDifferences < 0 ? std::string("fails")
                                                : std::to_string(o.contractDifferences) + " pixels differ")
                  << ", X11 reading " << o.x11Differences << "\n";
    }
}

// The icons of a Debian package, installed by the test command, as both read them.
TEST_F(X11AgainstLibXpm, RealIconsOfFvwmIcons) {
    const std::filesystem::path dir = "/usr/share/pixmaps/fvwm";
    // Checked first, because directory_iterator throws on a missing directory.
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << "fvwm-icons is not installed";
    int files = 0, both = 0, contractEqual = 0, contractFails = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".xpm") continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        const Outcome o = compare(entry.path().string());
        // Files that libXpm refuses give nothing to compare with and are left out of the counts
        // below.
        if (!o.libxpmReads) continue;
        ++both;
        EXPECT_EQ(o.x11Differences, 0);
        contractEqual += o.contractDifferences == 0;
        // These include icons of more than 256 colors, whose -1 means that fltLoad was not tried.
        contractFails += o.contractDifferences < 0;
    }
    // Guards against a run that passes because few or no icons were compared.
    EXPECT_GT(both, 300);
    std::cout << files << " files, " << both << " read by libXpm; X11 reading equals it on every one, the "
              << "contract's reading on " << contractEqual << " (" << contractFails << " refused)\n";
}

}  // namespace
