// convert_test.cpp: xpmtool convert end to end: PNG and PNM round trips through XPM for
// every depth the host chooses, the sample files, atomic replacement of the output,
// and the sentences for failures.
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::fixture;
using testsupport::readTestPng;
using testsupport::Rgba;
using testsupport::writeTestPng;
using testsupport::readFile;
using testsupport::runTool;
using testsupport::scratchPath;
using testsupport::ToolRun;

// Builds a binary string that keeps zero bytes. A literal such as "\x00\x01" passed as const char
// * would end at its first NUL, so the expected samples go through this instead.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// None writes a PNG without an alpha channel. Opaque writes the channel with each alpha at 255,
// and Translucent fills it with random values. The first two must lead to the same XPM depth.
enum class Alpha { None, Opaque, Translucent };

// An image that uses exactly `colors` distinct colors (each at least once).
Rgba randomImage(uint32_t width, uint32_t height, uint32_t colors, Alpha alpha, unsigned seed) {
    // The fixed seed gives the same image on each run, so a failure can be repeated. Callers must
    // ask for at least one color and for no more than width * height, as each color needs a pixel
    // of its own.
    std::mt19937 rng(seed);
    std::set<uint32_t> seen;
    std::vector<uint32_t> palette;
    while (palette.size() < colors) {
        uint32_t c = rng();
        // The low byte of a color is red and the high byte alpha, so OR with 0xFF000000 makes it
        // opaque.
        c = alpha == Alpha::Translucent ? c : (c | 0xFF000000u);
        // Two random values that differ only in alpha become the same color once alpha is forced
        // to 255. The set therefore compares all 32 bits for translucent images and just the low
        // 24 for the others. Duplicates are dropped and the loop draws again.
        if (seen.insert(alpha == Alpha::Translucent ? c : c & 0xFFFFFFu).second) palette.push_back(c);
    }
    Rgba image;
    image.width = width;
    image.height = height;
    for (uint32_t i = 0; i < width * height; ++i) {
        // The first `colors` pixels walk through the palette in order, which guarantees that each
        // entry is used. The pixels after them pick at random.
        uint32_t c = palette[i < colors ? i : rng() % colors];
        image.pixels.insert(image.pixels.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                                 static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 24)});
    }
    if (alpha == Alpha::Translucent) {  // both ends of the alpha range
        // Pixel 0 has its alpha at byte 3 and pixel 1 at byte 7. A one-pixel image has no byte 7,
        // hence the size check on the next line.
        image.pixels[3] = 0;
        if (image.pixels.size() > 4) image.pixels[7] = 255;
    }
    return image;
}

std::string infoOf(const std::string &path) {
    ToolRun run = runTool({"info", path});
    std::string line = testsupport::infoHeaders(run.out);
    std::size_t colon = line.find(": ");
    return colon == std::string::npos ? line : line.substr(colon + 2);
}

// One image to send from PNG to XPM and back. The name also becomes part of the scratch files'
// names and of the test's name, so it must be unique and made of letters, digits and underscores.
struct RoundTripCase {
    const char *name;
    uint32_t width, height, colors;
    Alpha alpha;
    int bits;  // the depth the XPM file gets
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the struct's bytes.
void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }

class PngRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PngRoundTrip, PixelsSurviveThroughXpm) {
    const RoundTripCase &c = GetParam();
    Rgba image = randomImage(c.width, c.height, c.colors, c.alpha, c.width * 7919 + c.colors);
    std::string base = scratchPath(std::string("rt-") + c.name);
    writeTestPng(base + ".png", image, c.alpha != Alpha::None);

    // --direct: what a palette cannot hold keeps every sample in the direct-color layout.
    ToolRun toXpm = runTool({"convert", "--direct", base + ".png", base + ".xpm"});
    ASSERT_EQ(toXpm.exitStatus, 0) << toXpm.err;
    // Only a palette image is saved without the warning about the direct-color layout.
    EXPECT_EQ(toXpm.err.empty(), c.bits == 8) << toXpm.err;
    uint32_t rowBytes = ((c.bits * c.width + 31) >> 3) & ~3u;
    EXPECT_EQ(infoOf(base + ".xpm"), "XPM, " + std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                                         std::to_string(c.bits) + " bits per pixel, " +
                                         std::to_string(rowBytes * c.height) + " bytes\n");

    ToolRun back = runTool({"convert", base + ".xpm", base + "-back.png"});
    ASSERT_EQ(back.exitStatus, 0) << back.err;
    Rgba result = readTestPng(base + "-back.png");
    EXPECT_EQ(result.width, c.width);
    EXPECT_EQ(result.height, c.height);
    EXPECT_TRUE(result.pixels == image.pixels) << "pixels differ";
    EXPECT_EQ(result.indexed, c.bits == 8) << "a palette image comes back as an indexed PNG";
}

INSTANTIATE_TEST_SUITE_P(Depths, PngRoundTrip,
                         ::testing::Values(RoundTripCase{"one_pixel", 1, 1, 1, Alpha::None, 8},
                                           RoundTripCase{"palette_200", 23, 17, 200, Alpha::None, 8},
                                           RoundTripCase{"palette_256", 16, 16, 256, Alpha::None, 8},
                                           RoundTripCase{"colors_257", 20, 13, 257, Alpha::None, 24},
                                           RoundTripCase{"direct", 64, 9, 576, Alpha::None, 24},
                                           RoundTripCase{"opaque_alpha_channel", 12, 5, 40, Alpha::Opaque, 8},
                                           RoundTripCase{"translucent", 17, 11, 187, Alpha::Translucent, 32},
                                           RoundTripCase{"translucent_two_colors", 4, 4, 2, Alpha::Translucent, 32}),
                         [](const ::testing::TestParamInfo<RoundTripCase> &info) {
                             return std::string(info.param.name);
                         });

// PNG forms other than 8-bit RGB and RGBA, written by libpng's simplified writer and
// read by the tool with the samples as stored.
TEST(XpmtoolConvert, PngFormsAreReadWithTheirStoredSamples) {
    struct FormCase {
        const char *name;
        uint32_t format;
        std::vector<uint8_t> data;          // as the format lays it out
        std::vector<uint8_t> colormap;      // RGBA entries, for colormap formats
        std::string pam;                    // what PNG -> PAM writes: header tail and samples
        int bits;                           // the depth PNG -> XPM gives
        std::vector<uint16_t> data16 = {};  // the samples of a 16-bit format
    };
    const std::string rgbTail = "DEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
    const std::string rgbaTail = "DEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const FormCase cases[] = {
        {"gray",
         PNG_FORMAT_GRAY,
         {0, 17, 128, 255},
         {},
         rgbTail + bytes({0, 0, 0, 17, 17, 17, 128, 128, 128, 255, 255, 255}),
         8},
        {"gray_alpha",
         PNG_FORMAT_GA,
         {10, 255, 20, 0, 30, 128, 40, 255},
         {},
         rgbaTail + bytes({10, 10, 10, 255, 20, 20, 20, 0, 30, 30, 30, 128, 40, 40, 40, 255}),
         32},
        {"palette_with_transparency",
         PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP,
         {0, 1, 1, 0},
         {255, 0, 0, 255, 0, 0, 255, 0},
         rgbaTail + bytes({255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 255}),
         8},
        {"palette_opaque",
         PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP,
         {1, 0, 0, 1},
         {1, 2, 3, 255, 250, 251, 252, 255},
         rgbTail + bytes({250, 251, 252, 1, 2, 3, 1, 2, 3, 250, 251, 252}),
         8},
        // 16-bit samples are scaled to 8 bits, with no gamma step.
        {"sixteen_bit",
         PNG_FORMAT_LINEAR_RGB,
         {},
         {},
         rgbTail + bytes({128, 0, 255, 1, 2, 3, 0, 0, 0, 0, 0, 0}),
         8,
         {0x8080, 0x0000, 0xFFFF, 0x0101, 0x0202, 0x0303, 0, 0, 0, 0, 0, 0}},
    };
    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = scratchPath(std::string("form-") + c.name);
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = 2;
        png.height = 2;
        png.format = c.format;
        png.colormap_entries = static_cast<uint32_t>(c.colormap.size() / 4);
        const void *data = c.data16.empty() ? static_cast<const void *>(c.data.data()) : c.data16.data();
        ASSERT_NE(png_image_write_to_file(&png, (base + ".png").c_str(), 0, data, 0,
                                          c.colormap.empty() ? nullptr : c.colormap.data()),
                  0)
            << png.message;
        ToolRun toPam = runTool({"convert", base + ".png", base + ".pam"});
        ASSERT_EQ(toPam.exitStatus, 0) << toPam.err;
        EXPECT_EQ(readFile(base + ".pam"), "P7\nWIDTH 2\nHEIGHT 2\n" + c.pam);
        // --direct keeps what a palette cannot hold; a palette image stays one.
        ToolRun toXpm = runTool({"convert", "--direct", base + ".png", base + ".xpm"});
        ASSERT_EQ(toXpm.exitStatus, 0) << toXpm.err;
        EXPECT_NE(infoOf(base + ".xpm").find(std::to_string(c.bits) + " bits per pixel"), std::string::npos);
    }
}

// One PNM file, the XPM depth it must get, and the file that must come back. `out` differs from
// `in` where the tool normalizes: comments go, the header gets one fixed layout and maxval becomes
// 255.
struct PnmCase {
    const char *name;
    const char *inExt;
    std::string in;
    const char *outExt;
    std::string out;  // the bytes the tool writes back
    int bits;
};

TEST(XpmtoolConvert, PnmRoundTripsThroughXpm) {
    const std::string rgb = bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 10, 20, 30, 0, 0, 0});
    const std::string gray = bytes({0, 17, 34, 255, 128, 0});
    const std::string rgba = bytes({255, 0, 0, 0, 1, 2, 3, 128, 9, 9, 9, 255, 9, 9, 9, 254});
    const PnmCase cases[] = {
        {"ppm", "ppm", "P6\n3 2\n255\n" + rgb, "ppm", "P6\n3 2\n255\n" + rgb, 8},
        {"ppm_comments", "ppm", "P6 # size next\n3 # width\n2\n255\n" + rgb, "ppm", "P6\n3 2\n255\n" + rgb, 8},
        {"pgm", "pgm", "P5\n2 3\n255\n" + gray, "pgm", "P5\n2 3\n255\n" + gray, 8},
        {"pam_rgb", "pam", "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + rgb, "ppm",
         "P6\n3 2\n255\n" + rgb, 8},
        {"pam_alpha", "pam", "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + rgba, "pam",
         "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + rgba, 32},
        // Samples below maxval 255 are scaled: 15 of 15 is 255, 8 of 15 is 136.
        {"maxval_15", "pgm", "P5 2 1 15\n" + bytes({15, 8}), "pgm", "P5\n2 1\n255\n" + bytes({255, 136}), 8},
        {"maxval_65535", "ppm", "P6 1 1 65535\n" + bytes({0xFF, 0xFF, 0x80, 0x00, 0, 0}), "ppm",
         "P6\n1 1\n255\n" + bytes({255, 128, 0}), 8},
    };
    for (const PnmCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = fixture(std::string("pnm-") + c.name + "." + c.inExt, c.in);
        std::string xpm = scratchPath(std::string("pnm-") + c.name + ".xpm");
        std::string out = scratchPath(std::string("pnm-") + c.name + "-back." + c.outExt);
        ToolRun toXpm = runTool({"convert", "--direct", in, xpm});
        ASSERT_EQ(toXpm.exitStatus, 0) << toXpm.err;
        EXPECT_NE(infoOf(xpm).find(std::to_string(c.bits) + " bits per pixel"), std::string::npos) << infoOf(xpm);
        ToolRun back = runTool({"convert", xpm, out});
        ASSERT_EQ(back.exitStatus, 0) << back.err;
        EXPECT_EQ(readFile(out), c.out);
    }
}

// For pure colors the weights give 0.299 * 255 = 76.2, 0.587 * 255 = 149.7 and 0.114 * 255 = 29.1.
// Green shows the rounding, as cutting off the fraction would give 149 and not 150.
TEST(XpmtoolConvert, PgmGetsTheLuminanceOfEachColor) {
    // 0.299 red, 0.587 green, 0.114 blue, rounded.
    std::string ppm = fixture("primaries.ppm", "P6 3 1 255\n" + bytes({255, 0, 0, 0, 255, 0, 0, 0, 255}));
    std::string pgm = scratchPath("primaries.pgm");
    ToolRun run = runTool({"convert", ppm, pgm});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(readFile(pgm), "P5\n3 1\n255\n" + bytes({76, 150, 29}));
}

TEST(XpmtoolConvert, AStandardFileOfMoreThan256ColorsIsReadIn32Bits) {
    // 257 colors of two characters in the standard layout, the first None, the last
    // the color of the first blue one.
    std::string xpm = "/* XPM */\nstatic char *many[] = {\n\"3 1 257 2\",\n";
    const char *letters = "abcdefghijklmnopqrstuvwxyz";
    char line[32];
    for (int k = 0; k < 257; ++k) {
        if (k == 0)
            std::snprintf(line, sizeof line, "\"aa c None\",\n");
        else
            std::snprintf(line, sizeof line, "\"%c%c c #0000%02X\",\n", letters[k / 26], letters[k % 26], k % 256);
        xpm += line;
    }
    xpm += "\"aaabjw\"\n};\n";
    std::string in = fixture("many.xpm", xpm);
    const std::string pamHead = "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const std::string colors = bytes({0, 0, 1, 255, 0, 0, 0, 255});

    // As X11 reads it: 32 bits, every pixel its own color, None transparent (or opaque,
    // in the None color, with --opaque).
    EXPECT_EQ(infoOf(in), "XPM, 3 x 1, 32 bits per pixel, 12 bytes\n");
    for (const bool opaque : {false, true}) {
        std::string pam = scratchPath(opaque ? "many-opaque.pam" : "many.pam");
        ToolRun run = runTool(opaque ? std::vector<std::string>{"convert", "--opaque", in, pam}
                                     : std::vector<std::string>{"convert", in, pam});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readFile(pam), pamHead + bytes({178, 192, 220, opaque ? 255 : 0}) + colors);
    }

    // By the filter's rules more than 256 colors mean its direct-color layout: a load
    // cannot read the file, and the sentence says why, in info (which reads the whole
    // file) as in convert.
    const std::string notRead = in +
                                ": not read: xpmfilter reads an XPM file of more than 256 colors only in its own "
                                "direct-color layout (as it writes 16-, 24- and 32-bit images), and this file's "
                                "pixels do not fit it\n";
    ToolRun info = runTool({"info", "--filter-rules", in});
    EXPECT_EQ(info.out, notRead);
    EXPECT_EQ(info.exitStatus, 1);
    ToolRun run = runTool({"convert", "--filter-rules", in, scratchPath("many.png")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, notRead);

    // As X11 reads it, a file of as many colors that is corrupt is told as corrupt: the
    // sentence about the filter's rules is no part of that reading.
    std::string broken = xpm;
    broken.replace(broken.find("\"aaabjw\""), 8, "\"aaabzz\"");
    const std::string brokenIn = fixture("many-broken.xpm", broken);
    ToolRun corrupt = runTool({"convert", brokenIn, scratchPath("many-broken.png")});
    EXPECT_EQ(corrupt.exitStatus, 1);
    EXPECT_EQ(corrupt.err, brokenIn + ":261:6: row 1, pixel 3: no color line defines the code \"zz\"\n");
}

// What convert reads of an XPM file as X11 reads it, and with --filter-rules, as a PPM
// file (or the error).
TEST(XpmtoolConvert, XpmIsReadAsX11ReadsItUnlessFilterRules) {
    const std::string head = "/* XPM */\nstatic char *c[] = {\n";
    std::string bogus = head + "\"10 1 10 1\",\n";
    for (int k = 0; k < 10; ++k) bogus += "\"" + std::to_string(k) + " c Bogus " + std::to_string(k) + "\",\n";
    bogus += "\"0123456789\"\n};\n";
    std::string tenReds;
    for (int k = 0; k < 10; ++k) tenReds += bytes({255, 0, 0});
    const std::string corrupt = ": corrupt data: a pixel code no color line defines, or the file ends early\n";
    struct Case {
        const char *name;
        std::string xpm;
        std::string x11, rules;  // the PPM's pixels, or (status 1) the error after the file's name
        std::string x11Warning = {};
    };
    const Case cases[] = {
        // X11's values (ForestGreen, gray), names the filter's table lacks (sandy brown
        // of two words, blue4), #RRRGGGBBB.
        {"names",
         head + "\"5 1 5 1\",\n\"f c ForestGreen\",\n\"s c sandy brown\",\n\"b c blue4\",\n"
                "\"h c #FFF000800\",\n\"g c gray\",\n\"fsbhg\"\n};\n",
         bytes({34, 139, 34, 244, 164, 96, 0, 0, 139, 255, 0, 128, 190, 190, 190}),
         bytes({80, 159, 105, 255, 0, 0, 255, 0, 0, 128, 128, 128, 126, 126, 126})},
        {"rows_without_commas", head + "\"2 2 1 1\",\n\"a c red\",\n\"aa\"\n\"aa\"\n};\n",
         bytes({255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}), ":8:1: the file ends after 1 of 2 rows\n"},
        // Every unknown name counted, the first eight named.
        {"unknown_names", bogus, tenReds, tenReds,
         ": warning: 10 colors that X11 does not know, read as the filter's rules read them (a name as red): "
         "\"Bogus 0\", \"Bogus 1\", \"Bogus 2\", \"Bogus 3\", \"Bogus 4\", \"Bogus 5\", \"Bogus 6\", \"Bogus 7\" and 2 "
         "more\n"},
        // One name: one color, and no count of more.
        {"one_unknown_name", head + "\"2 1 2 1\",\n\"a c Bogus\",\n\"b c red\",\n\"ab\"\n};\n",
         bytes({255, 0, 0, 255, 0, 0}), bytes({255, 0, 0, 255, 0, 0}),
         ": warning: 1 color that X11 does not know, read as the filter's rules read them (a name as red): "
         "\"Bogus\"\n"},
        // A line of an s key alone, and one whose last c is empty: the server gives
        // neither a color, X11 reading paints them red and says so.
        {"no_color", head + "\"3 1 3 1\",\n\"a s edge\",\n\"b c red c\",\n\"w c white\",\n\"abw\"\n};\n",
         bytes({255, 0, 0, 255, 0, 0, 255, 255, 255}), ":7:2: row 1, pixel 1: no color line defines the code \"a\"\n",
         ": warning: the color lines of a and b give no color X11 can use; X11 reading paints them red\n"},
        // An s key beside an unknown c and a good m: X11 falls back to m, no warning.
        {"s_falls_back_to_m", head + "\"1 1 1 1\",\n\"h s edge c bad m white\",\n\"h\"\n};\n", bytes({255, 255, 255}),
         bytes({255, 0, 0})},
    };
    for (const Case &c : cases) {
        std::string in = fixture(std::string("x11-") + c.name + ".xpm", c.xpm);
        for (const bool rules : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rules ? " --filter-rules" : ""));
            std::string out = scratchPath(std::string("x11-") + c.name + (rules ? "-rules" : "") + ".ppm");
            ToolRun run = runTool(rules ? std::vector<std::string>{"convert", "--filter-rules", in, out}
                                        : std::vector<std::string>{"convert", in, out});
            const std::string &expected = rules ? c.rules : c.x11;
            if (expected.starts_with(":")) {
                EXPECT_EQ(run.exitStatus, 1);
                EXPECT_EQ(run.err, in + expected);
                continue;
            }
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            // A file of keys beside c is also told that a PNM file keeps none of them.
            std::string err = run.err;
            const std::string lost = " not kept: a PNM file holds pixels alone\n";
            if (const std::size_t end = err.find(lost); end != std::string::npos) {
                const std::size_t start = err.rfind(in + ": warning: ", end);
                ASSERT_NE(start, std::string::npos) << err;
                err.erase(start, end + lost.size() - start);
            }
            EXPECT_EQ(err, rules || c.x11Warning.empty() ? "" : in + c.x11Warning);
            const std::string ppm = readFile(out);
            EXPECT_EQ(ppm.substr(ppm.find("255\n") + 4), expected);
        }
    }
}

TEST(XpmtoolConvert, SamplesBecomePngsWithTheirColors) {
    std::string src = XPMFILTER_SOURCE_DIR;
    struct Probe {
        const char *sample;
        uint32_t x, y;
        uint32_t rgba;
    };
    const Probe probes[] = {
        {"sunrise", 2, 0, 0x87CEEBFF},                                   // hex color, one character per pixel
        {"sunrise", 6, 1, 0xFFFF00FF},                                   // "yellow"
        {"sunrise", 2, 15, 0x2E6B1FFF},  {"sunrise", 5, 8, 0x228B22FF},  // "ForestGreen", as X11 has it
        {"sunrise", 0, 0, 0xB2C0DC00},                                   // the corners are None: transparent
        {"sunrise", 15, 15, 0xB2C0DC00}, {"pattern", 2, 1, 0x000000FF},  // two characters per pixel, "black"
        {"pattern", 2, 3, 0xFF0000FF},                                   // "red"
        {"pattern", 30, 6, 0xFFFFFFFF},
    };
    for (const Probe &p : probes) {
        SCOPED_TRACE(std::string(p.sample) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
        std::string png = scratchPath(std::string("sample-") + p.sample + ".png");
        ToolRun run = runTool({"convert", src + "/samples/" + p.sample + ".xpm", png});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        Rgba image = readTestPng(png);
        ASSERT_LT(p.y * image.width + p.x, image.width * image.height);
        const uint8_t *px = &image.pixels[4 * (p.y * image.width + p.x)];
        EXPECT_EQ(static_cast<uint32_t>(px[0] << 24 | px[1] << 16 | px[2] << 8 | px[3]), p.rgba);
        EXPECT_TRUE(image.indexed);
    }
}

// A new output must get the mode any program's new file gets, and replacing an existing file must
// not change its mode.
TEST(XpmtoolConvert, OutputGetsOrdinaryPermissionsAndKeepsAnExistingFilesMode) {
    std::string in = fixture("perm.ppm", "P6 1 1 255\n" + bytes({1, 2, 3}));
    std::string fresh = scratchPath("perm-fresh.xpm");
    ASSERT_EQ(runTool({"convert", in, fresh}).exitStatus, 0);
    // umask can be read only by setting it, so it is set to 0 and put straight back. This is done
    // after the conversion, which therefore ran under the real mask. With a mask of 022 the
    // expected mode is 0644.
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    std::string existing = fixture("perm-existing.png", "old");
    // chmod ignores the umask, so the file has exactly 0640 whatever the environment. The mode
    // differs from the usual 0644 of a new file, so a lost mode would be noticed.
    ASSERT_EQ(chmod(existing.c_str(), 0640), 0);
    ASSERT_EQ(runTool({"convert", in, existing}).exitStatus, 0);
    ASSERT_EQ(stat(existing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Shows that the file was really replaced. The check of the mode alone would also pass if
    // nothing had been written.
    EXPECT_NE(readFile(existing), "old");
}

// The names in a directory, to show that a failed conversion leaves no file behind.
std::set<std::string> listing(const std::string &dir) {
    std::set<std::string> names;
    // The iterator gives entries in no fixed order. The set sorts them, so listings taken at
    // different times can be compared directly.
    for (const auto &entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

TEST(XpmtoolConvert, AFailedSaveLeavesTheExistingTargetUntouched) {
    std::string dir = scratchPath("atomic");
    std::filesystem::create_directory(dir);
    std::string in = dir + "/in.ppm";
    testsupport::writeFile(in, "P6 1 1 255\n" + bytes({1, 2, 3}));
    // The stand-in filter writes a few bytes into the file it is given, then fails.
    std::string target = dir + "/status9.xpm";
    testsupport::writeFile(target, "precious");
    // Taken once the input and the target both exist, so any further name after the run is a
    // leftover of the failed save.
    std::set<std::string> before = listing(dir);
    // The result the fake filter gives depends on the target's name, here status9. The
    // --filter-rules option keeps the note about missing X11 reading out of the error output,
    // which is compared exactly.
    ToolRun run = runTool({"--filter", FAKE_FILTER_PATH, "convert", "--filter-rules", in, target});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "cannot write " + target + ": a row could not be fetched, or writing failed\n");
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_EQ(listing(dir), before);

    // When the filter reports success, its file replaces the target.
    std::string good = dir + "/ok.xpm";
    testsupport::writeFile(good, "old contents");
    // The expected listing grows by the new target only, so a temporary file left behind by a
    // successful save would be noticed as well.
    before.insert("ok.xpm");
    ASSERT_EQ(runTool({"--filter", FAKE_FILTER_PATH, "convert", "--filter-rules", in, good}).exitStatus, 0);
    // The whole content must be what the filter wrote, with nothing left of the longer old text.
    EXPECT_EQ(readFile(good), "partial");
    EXPECT_EQ(listing(dir), before);
}

TEST(XpmtoolConvert, EveryStatusBecomesASentence) {
    std::string png = scratchPath("status-in.png");
    writeTestPng(png, randomImage(2, 2, 2, Alpha::None, 1), false);
    struct StatusCase {
        bool load;
        int code;              // the status is minus this; 0 for success
        const char *sentence;  // "%f" is the file
    };
    const StatusCase cases[] = {
        {true, 0, ""},
        {true, 1, "%f: out of memory"},
        {true, 7, "%f: corrupt data: a pixel code no color line defines, or the file ends early"},
        {true, 1001, "%f: the filter delivered a row outside the image"},
        {true, 9, "%f: the filter failed while reading it"},
        {true, 13, "%f: not an XPM file: no complete values string"},
        {true, 14, "cannot open %f: open failed"},
        {true, 27,
         "%f: unsupported XPM file: its pixel codes have 8 or more characters (or fewer than 1); "
         "xpmfilter reads codes of 1 to 7"},
        {true, 5, "%f: failed with status -5"},
        {false, 0, ""},
        {false, 1, "cannot save %f: out of memory"},
        {false, 9, "cannot write %f: a row could not be fetched, or writing failed"},
        {false, 13, "cannot save %f: invalid request"},
        {false, 14, "cannot create %f: open failed"},
        {false, 27, "cannot save %f: the filter does not save an image of this depth or palette"},
        {false, 5, "%f: failed with status -5"},
    };
    for (const StatusCase &c : cases) {
        std::string name = scratchPath((c.code != 0 ? "status" + std::to_string(c.code) : std::string("fine")) +
                                       (c.load ? "-load" : "-save"));
        std::string in = c.load ? fixture(name.substr(name.rfind('/') + 1) + ".xpm", "") : png;
        std::string out = c.load ? name + ".png" : name + ".xpm";
        std::string file = c.load ? in : out;
        std::string expected = c.sentence;
        if (std::size_t at = expected.find("%f"); at != std::string::npos) expected.replace(at, 2, file);
        SCOPED_TRACE(expected);
        ToolRun run = runTool({"--filter", FAKE_FILTER_PATH, "convert", "--filter-rules", in, out});
        EXPECT_EQ(run.exitStatus, expected.empty() ? 0 : 1);
        EXPECT_EQ(run.err, expected.empty() ? "" : expected + "\n");
    }
}

TEST(XpmtoolConvert, AFilterWithoutX11ReadingReadsByItsRulesWithANote) {
    // The stand-in filter has only the three operations of the contract.
    std::string in = fixture("old-filter.xpm", "");
    const std::string note = std::string(FAKE_FILTER_PATH) +
                             ": note: the filter does not read as X11 does (no fltInfoWith and fltLoadWith), so "
                             "XPM files are read by its rules, as with --filter-rules\n";
    ToolRun converted = runTool({"--filter", FAKE_FILTER_PATH, "convert", in, scratchPath("old-filter.ppm")});
    EXPECT_EQ(converted.exitStatus, 0);
    EXPECT_EQ(converted.err, note);
    EXPECT_EQ(readFile(scratchPath("old-filter.ppm")), "P6\n2 1\n255\n" + bytes({255, 0, 0, 0, 0, 255}));
    ToolRun info = runTool({"--filter", FAKE_FILTER_PATH, "info", in});
    EXPECT_EQ(testsupport::infoHeaders(info.out), in + ": XPM, 2 x 1, 8 bits per pixel, 4 bytes\n");
    EXPECT_EQ(info.err, note);
    EXPECT_EQ(info.exitStatus, 0);

    // --quiet leaves the note out; --filter-rules asks for the filter's reading, which
    // needs no note, in info as in convert.
    ToolRun quiet = runTool({"--filter", FAKE_FILTER_PATH, "convert", "--quiet", in, scratchPath("old-quiet.ppm")});
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(readFile(scratchPath("old-quiet.ppm")), readFile(scratchPath("old-filter.ppm")));
    ToolRun rules = runTool({"--filter", FAKE_FILTER_PATH, "info", "--filter-rules", in});
    EXPECT_EQ(testsupport::infoHeaders(rules.out), in + ": XPM, 2 x 1, 8 bits per pixel, 4 bytes\n");
    EXPECT_EQ(rules.err, "");
    EXPECT_EQ(rules.exitStatus, 0);
}

TEST(XpmtoolConvert, FailuresNameTheFileAndTheCause) {
    std::string missing = scratchPath("missing.png");
    std::string corrupt = fixture("corrupt.xpm", "/* XPM */\n\"2 1 1 1\",\n\"a c red\",\n\"ab\"\n");
    std::string shortFile = fixture("short.xpm", "/* XPM */\n\"2 2 1 1\",\n\"a c red\",\n\"aa\"\n");
    std::string notXpm = fixture("notes.xpm", "notes\n");
    std::string wide = fixture("wide.xpm", "/* XPM */\n\"1 1 1 8\",\n\"abcdefgh c red\",\n\"abcdefgh\"\n");
    std::string notPng = fixture("fake.png", "GIF89a");
    std::string badPnm = fixture("bad.ppm", "P6 2 2 255\nabc");
    std::string ppm = fixture("ok.ppm", "P6 1 1 255\n" + bytes({1, 2, 3}));
    std::string noDir = scratchPath("no-such-dir/out.xpm");
    struct ErrorCase {
        std::string in, out, err;
    };
    const ErrorCase cases[] = {
        {missing, scratchPath("e1.xpm"), missing + ": cannot open: No such file or directory"},
        {corrupt, scratchPath("e2.png"), corrupt + ":4:3: row 1, pixel 2: no color line defines the code \"b\""},
        {shortFile, scratchPath("e3.png"), shortFile + ":5:1: the file ends after 1 of 2 rows"},
        {notXpm, scratchPath("e4.png"),
         notXpm + ": unknown image format; xpmtool reads XPM, PNG and binary PNM (P5, P6, P7) files"},
        {wide, scratchPath("e5.png"),
         wide + ":2:1: unsupported XPM file: its pixel codes have 8 or more characters (or fewer than 1); xpmfilter "
                "reads codes of 1 to 7"},
        {badPnm, scratchPath("e7.xpm"), badPnm + ": the file ends inside the image"},
        {ppm, noDir, "cannot create " + noDir + ": No such file or directory"},
    };
    for (const ErrorCase &c : cases) {
        ToolRun run = runTool({"convert", c.in, c.out});
        EXPECT_EQ(run.exitStatus, 1) << c.err;
        EXPECT_EQ(run.err, c.err + "\n");
        EXPECT_FALSE(std::filesystem::exists(c.out)) << c.out;
    }
    ToolRun run = runTool({"convert", notPng, scratchPath("e6.xpm")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, notPng + ": unknown image format; xpmtool reads XPM, PNG and binary PNM (P5, P6, P7) files\n");

    std::string whole = scratchPath("whole.png");
    writeTestPng(whole, randomImage(40, 40, 500, Alpha::None, 3), false);
    std::string cut = fixture("cut.png", readFile(whole).substr(0, 300));
    run = runTool({"convert", cut, scratchPath("e8.xpm")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, cut + ": corrupt PNG file: it ends early\n");
    EXPECT_FALSE(std::filesystem::exists(scratchPath("e8.xpm")));
}

// The chunks of a PNG file: where each starts, and its type.
struct PngChunk {
    // Points at the chunk's length field. From there the type is at +4, the data at +8 and the CRC
    // at +8 + length.
    std::size_t offset;
    std::string type;
};
// Walks a complete PNG from chunk to chunk. The lengths are taken as they stand, so it is meant
// for an undamaged file.
std::vector<PngChunk> pngChunks(const std::string &png) {
    std::vector<PngChunk> chunks;
    // Starts after the 8-byte signature. A chunk takes at least 12 bytes (length, type and CRC),
    // which is the size of IEND with its empty data.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        // Read as unsigned char because plain char may be signed, and a byte of 0x80 or more would
        // then spoil the big-endian length.
        const auto *p = reinterpret_cast<const unsigned char *>(png.data() + at);
        const std::size_t length = std::size_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
        chunks.push_back({at, png.substr(at + 4, 4)});
        at += length + 12;
    }
    return chunks;
}

// The CRC of the chunk at offset made right again after its bytes were changed.
void fixCrc(std::string &png, std::size_t offset) {
    const auto *p = reinterpret_cast<const unsigned char *>(png.data() + offset);
    const std::size_t length = std::size_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
    // The CRC covers the type and the data but not the length, hence the start at p + 4 and the
    // length + 4 bytes. The length field must still be right when this is called.
    const uLong crc = crc32(0, p + 4, static_cast<uInt>(length + 4));
    // Stored with the high byte first: the shifts are 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) png[offset + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
}

// A damaged PNG file is told in the file's terms: it ends early, a chunk is damaged, a
// value is out of range; none of libpng's own messages reaches the user.
TEST(XpmtoolConvert, DamagedPngFilesAreToldInTheFilesTerms) {
    const std::string good = scratchPath("damage-good.png");
    writeTestPng(good, randomImage(8, 8, 20, Alpha::None, 5), false);
    const std::string png = readFile(good);
    const std::vector<PngChunk> chunks = pngChunks(png);
    ASSERT_GE(chunks.size(), 3u);
    ASSERT_EQ(chunks.front().type, "IHDR");
    std::size_t idat = 0;
    for (const PngChunk &c : chunks)
        if (c.type == "IDAT") idat = c.offset;
    ASSERT_NE(idat, 0u);
    const std::size_t ihdr = chunks.front().offset;

    struct Case {
        std::string name, bytes, cause;
    };
    std::vector<Case> cases;
    const std::string endsEarly = "corrupt PNG file: it ends early";
    // Cut at each chunk boundary but the end, and inside the image data.
    for (const PngChunk &c : chunks) cases.push_back({"cut_before_" + c.type, png.substr(0, c.offset), endsEarly});
    cases.push_back({"cut_inside_IDAT", png.substr(0, idat + 20), endsEarly});
    cases.push_back({"cut_before_IEND_crc", png.substr(0, png.size() - 4), endsEarly});
    // A wrong CRC.
    for (std::size_t offset : {ihdr, idat}) {
        std::string bad = png;
        const std::size_t length = static_cast<unsigned char>(bad[offset + 3]);
        bad[offset + 8 + length] ^= 0x55;
        const std::string type = png.substr(offset + 4, 4);
        cases.push_back({"crc_" + type, bad, "corrupt PNG file: its " + type + " chunk is damaged"});
    }
    // Image data that does not inflate, under a right CRC.
    {
        std::string bad = png;
        bad[idat + 8] = '\x01';
        bad[idat + 9] = '\x02';
        fixCrc(bad, idat);
        cases.push_back({"idat_data", bad, "corrupt PNG file: its IDAT chunk is damaged"});
    }
    // A chunk type of bytes that are no letters.
    {
        std::string bad = png;
        bad.replace(idat + 4, 4, "\x31\x1D\xA0\x05");
        fixCrc(bad, idat);
        cases.push_back({"chunk_type", bad, "corrupt PNG file: a chunk is damaged"});
    }
    // Header values out of range: a width beyond 2^31 - 1, a bit depth of 3, a color
    // type of 1, an interlace method of 2.
    const std::pair<std::size_t, std::string> headerValues[] = {
        {8, std::string("\x80\x00\x00\x00", 4)}, {16, "\x03"}, {17, "\x01"}, {20, "\x02"}};
    for (const auto &[at, value] : headerValues) {
        std::string bad = png;
        bad.replace(ihdr + at, value.size(), value);
        fixCrc(bad, ihdr);
        cases.push_back(
            {"header_" + std::to_string(at), bad, "corrupt PNG file: a value in its IHDR chunk is out of range"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = fixture("damage-" + c.name + ".png", c.bytes);
        ToolRun run = runTool({"convert", in, scratchPath("damage-" + c.name + ".ppm")});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, in + ": " + c.cause + "\n");
    }
}

TEST(XpmtoolConvert, DamagedPnmHeadersAreRefused) {
    struct PnmError {
        const char *name;
        std::string bytes;
        const char *cause;
    };
    const PnmError cases[] = {
        {"plain.ppm", "P3 1 1 255\n1 2 3\n", "unsupported PNM file: only P5, P6 and P7 are read"},
        {"empty.ppm", "",
         "unknown image format (an empty file); xpmtool reads XPM, PNG and binary PNM (P5, P6, P7) files"},
        {"magic_only.ppm", "P6", "not a PNM file, or its header is damaged"},
        {"no_maxval.ppm", "P6 1 1", "not a PNM file, or its header is damaged"},
        {"no_space.ppm", "P6 1 1 255", "not a PNM file, or its header is damaged"},
        {"number_too_big.ppm", "P6 4294967296 1 255\n", "not a PNM file, or its header is damaged"},
        {"maxval_0.pgm", "P5 1 1 0\n\x01", "corrupt PNM file: its maxval is 0, which leaves no sample a value"},
        {"maxval_65536.pgm", "P5 1 1 65536\n\x01\x01", "unsupported PNM file: maxval 65536"},
        // As large as the pixel limit allows: refused before memory is taken for it.
        {"huge.ppm", "P6 16384 16384 255\n\x01\x02\x03", "the file ends inside the image"},
        {"short_16bit.pgm", "P5 2 1 1000\n\x01\x02\x03", "the file ends inside the image"},
        {"pam_no_endhdr.pam", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\n",
         "not a PNM file, or its header is damaged"},
        {"pam_no_depth.pam", "P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 255\nENDHDR\n\x01",
         "not a PNM file, or its header is damaged"},
        {"pam_depth_5.pam", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n\x01\x02\x03\x04\x05",
         "unsupported PAM file: depth 5"},
        {"pam_unknown_key.pam", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nCOLOR red\nENDHDR\n\x01",
         "not a PNM file, or its header is damaged"},
    };
    for (const PnmError &c : cases) {
        std::string in = fixture(std::string("bad-") + c.name, c.bytes);
        ToolRun run = runTool({"convert", in, scratchPath("bad-out.xpm")});
        EXPECT_EQ(run.exitStatus, 1) << c.name;
        EXPECT_EQ(run.err, in + ": " + c.cause + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(scratchPath("bad-out.xpm")));
}

TEST(XpmtoolConvert, UnknownOutputFormatsAndMissingArgumentsAreUsageErrors) {
    std::string ppm = fixture("usage.ppm", "P6 1 1 255\n" + bytes({1, 2, 3}));
    const std::vector<std::string> cases[] = {
        {"convert", ppm},
        {"convert", ppm, scratchPath("out.bmp")},
        {"convert", ppm, scratchPath("noextension")},
        {"convert", ppm, "-"},  // standard output has no name to take a format from
        {"convert", "--to", "gif", ppm, "-"},
        // Without -o, a second file is no output of a batch: it would be overwritten.
        {"convert", "--to", "png", ppm, scratchPath("other.ppm")},
        {"convert", "-o", scratchPath("dir"), "--to", "png", ppm, "-"},
        {"convert", "-o", "-", "--to", "png", ppm},
    };
    for (const auto &args : cases) {
        ToolRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, 2) << args.back();
        EXPECT_NE(run.err, "");
    }
    EXPECT_EQ(runTool({"convert", ppm, scratchPath("y.bmp")}).err,
              scratchPath("y.bmp") +
                  ": unknown image format; the name must end in .xpm, .png, .ppm, .pgm, "
                  ".pam or .pnm\n");
    EXPECT_EQ(runTool({"convert", ppm, "-"}).err, "writing standard output (OUT -) needs --to FORMAT\n");
    // The input's name says nothing: a missing file is a failure, not a usage error.
    ToolRun missing = runTool({"convert", scratchPath("in.gif"), scratchPath("out.xpm")});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.err, scratchPath("in.gif") + ": cannot open: No such file or directory\n");
}

}  // namespace
