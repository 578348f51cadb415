// loader_libxpm_test.cpp: hand-written XPM files of the usual kinds decoded by libXpm
// and by fltLoad give the same pixel map and, where a color is hexadecimal, its color.
#include "support/load_capture.h"
#include "support/test_support.h"

#include <X11/xpm.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <random>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

class LoaderAgainstLibXpm : public KernelTest {};

// The first two hexadecimal digits of each component of #RRGGBB or #RRRRGGGGBBBB.
bool hexColor(const char *spec, unsigned rgb[3]) {
    // The two accepted lengths give 2 or 4 digits per component. For #FFFFFFFF0000 the length is
    // 13, so group is 4 and the digit pairs start at 1, 5 and 9: FF, FF, 00, which is 255, 255, 0.
    std::size_t length = std::strlen(spec);
    // Names and other digit counts return false and leave rgb unset, so the caller may read rgb
    // only after true.
    if (spec[0] != '#' || (length != 7 && length != 13)) return false;
    std::size_t group = (length - 1) / 3;
    for (int k = 0; k < 3; ++k) {
        // The closing 0 ends the string after two digits, so strtoul does not run on into the rest
        // of the component.
        char digits[3] = {spec[1 + k * group], spec[2 + k * group], 0};
        rgb[k] = static_cast<unsigned>(std::strtoul(digits, nullptr, 16));
    }
    return true;
}

// Both pointers are borrowed: whatever text they point to must outlive the Sample.
struct Sample {
    const char *name;
    const char *text;
};

const Sample kSamples[] = {
    {"one char, hex and None",
     "/* XPM */\nstatic char * one[] = {\n\"4 3 3 1\",\n\"  c None\",\n\". c #FF8000\",\n"
     "\"X c #0000ff\",\n\" .X \",\n\"X.. \",\n\"  XX\"};\n"},
    {"None in lower and upper case",
     "/* XPM */\nstatic char * low[] = {\n\"3 2 3 1\",\n\". c none\",\n\"x\tc NONE\",\n"
     "\"o c #00FF00\",\n\".xo\",\n\"ox.\"};\n"},
    {"two chars, named and hex with other keys",
     "/* XPM */\nstatic const char *two[] = {\n\"3 2 4 2\",\n\"aa c red m black\",\n"
     "\"ab s border c #123456\",\n\"ba c White\",\n\"bb m white c #FFFFFFFF0000\",\n"
     "\"aaabba\",\n\"bbbaab\"\n};\n"},
    {"comments between the lines",
     "/* XPM */\n/* a comment before the array */\nstatic char *c[] = {\n/* width height ncolors cpp */\n"
     "\"2 2 2 1\",\n/* colors */\n\"# c #102030\",\n\"- c gray50\",\n/* pixels */\n\"#-\",\n"
     "/* between rows */\n\"-#\"\n};\n"},
    {"blanks and slashes in codes",
     "/* XPM */\nstatic char *s[] = {\n\"3 1 3 2\",\n\"/* c #010203\",\n\" * c #040506\",\n"
     "\"*/ c #070809\",\n\"*/ */*\"\n};\n"},
};

// A palette file of random shape: distinct codes of 1 to 3 printable characters (the
// quote mark aside, blanks, slashes and stars included), colors in both hexadecimal
// forms that the two readers define alike, s keys now and then, and comments between
// the lines.
std::string randomPaletteFile(std::mt19937 &rng) {
    // Gives 0 to n - 1; n must not be 0.
    auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    // The comment holds quote marks of its own, so a reader that looks for strings without
    // skipping comments first goes wrong here.
    auto comment = [&]() { return pick(3) == 0 ? std::string("/* between \"lines\" */\n") : std::string(); };
    const unsigned cpp = 1 + pick(3), width = 1 + pick(8), height = 1 + pick(8);
    // With one character per code only 94 distinct codes exist, so the limit of 40 lets the loop
    // below find enough of them.
    const unsigned colors = 1 + pick(cpp == 1 ? 40 : 90);
    std::vector<std::string> codes;
    while (codes.size() < colors) {
        std::string code;
        for (unsigned k = 0; k < cpp; ++k) {
            // 0x20 plus 0 to 94 covers the blank through the tilde. A quote mark would end the
            // string early, so q takes its place.
            char c = static_cast<char>(0x20 + pick(95));
            code += c == '"' ? 'q' : c;
        }
        // A repeated code would make its pixels ambiguous, so it is dropped and the loop draws
        // another.
        bool known = false;
        for (const std::string &seen : codes) known |= seen == code;
        if (!known) codes.push_back(code);
    }
    std::string t = "/* XPM */\nstatic char *random[] = {\n" + comment();
    t += "\"" + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(colors) + " " +
         std::to_string(cpp) + "\",\n";
    for (const std::string &code : codes) {
        // The longest color is # with 12 digits and the terminator, 14 bytes.
        char color[16];
        if (pick(2))
            std::snprintf(color, sizeof color, "#%02X%02x%02X", pick(256), pick(256), pick(256));
        else
            std::snprintf(color, sizeof color, "#%04X%04x%04X", pick(65536), pick(65536), pick(65536));
        // The code must directly follow the quote mark, since its cpp characters are taken by
        // position and may be blanks.
        t += comment() + "\"" + code + (pick(4) == 0 ? " s sym" : "") + " c " + color + "\",\n";
    }
    // Each row is width codes, so width * cpp characters; the last one goes without a comma.
    for (unsigned y = 0; y < height; ++y) {
        t += comment() + "\"";
        for (unsigned x = 0; x < width; ++x) t += codes[pick(colors)];
        t += y + 1 < height ? "\",\n" : "\"\n";
    }
    return t + "};\n";
}

TEST_F(LoaderAgainstLibXpm, SamePixelMapAndHexColors) {
    std::vector<Sample> samples(std::begin(kSamples), std::end(kSamples));
    // The fixed seed repeats the same files on every run of a build, so a failure can be
    // reproduced.
    std::mt19937 rng(20261222);
    std::vector<std::string> randomTexts;
    for (int n = 0; n < 300; ++n) randomTexts.push_back(randomPaletteFile(rng));
    // The pointers are taken only once randomTexts has stopped growing, because a reallocation
    // could move the strings and leave c_str() dangling.
    for (const std::string &text : randomTexts) samples.push_back({"random", text.c_str()});
    for (const Sample &s : samples) {
        // The trace carries the whole file text, the only record of a random sample that fails.
        SCOPED_TRACE(std::string(s.name) + ": " + s.text);
        std::string path = fixture("sample.xpm", s.text);
        XpmImage image;
        std::memset(&image, 0, sizeof image);
        ASSERT_EQ(XpmReadFileToXpmImage(path.c_str(), &image, nullptr), XpmSuccess);

        LoadCapture c;
        // Pixels are compared as one-byte palette indexes, so a row needs width bytes.
        c.rowBytes = image.width;
        ASSERT_EQ(loadInto(path, c), FLT_SUCCESS);
        ASSERT_EQ(c.rows.size(), image.height);
        // libXpm's data is one flat array, top row first: with a width of 3, row 1 starts at
        // element 3. Equal indexes also require the palette to keep the order of the file's color
        // lines.
        for (unsigned y = 0; y < image.height; ++y)
            for (unsigned x = 0; x < image.width; ++x)
                EXPECT_EQ(c.rows[y][x], image.data[y * image.width + x]) << x << "," << y;

        ASSERT_EQ(c.bitmap.colorCount, image.ncolors);
        for (unsigned k = 0; k < image.ncolors; ++k) {
            const char *spec = image.colorTable[k].c_color;
            ASSERT_NE(spec, nullptr);
            const PaletteEntry &got = c.bitmap.palette[k];
            unsigned rgb[3];
            // Names other than None, such as gray50, fall through both branches: only their pixel
            // indexes are compared.
            if (hexColor(spec, rgb)) {
                EXPECT_EQ(got.red, rgb[0]) << spec;
                EXPECT_EQ(got.green, rgb[1]) << spec;
                EXPECT_EQ(got.blue, rgb[2]) << spec;
            } else if (strcasecmp(spec, "None") == 0) {
                EXPECT_EQ((std::vector<int>{got.red, got.green, got.blue}), (std::vector<int>{178, 192, 220}));
            }
        }
        // spec points into the image's color table, so the image is freed after the last use of
        // it.
        XpmFreeXpmImage(&image);
    }
}

}  // namespace
