// transparency_test.cpp: transparency through xpmtool: the None color of an XPM file
// becomes alpha in PNG and PAM (or stays opaque with --opaque); an image with fully
// transparent pixels becomes a palette XPM file with a None entry and comes back pixel
// for pixel; the images that no palette holds, reduced by default or kept whole with
// --direct; --colors and the default palette with alpha.
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <X11/xpm.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::fixture;
using testsupport::readFile;
using testsupport::readTestPng;
using testsupport::Rgba;
using testsupport::runTool;
using testsupport::scratchPath;
using testsupport::ToolRun;
using testsupport::writeTestPng;

const std::string kNoneValue = "None";  // the None color as the saver writes it

std::string warningFor(const std::string &xpm) {
    return xpm +
           ": warning: saved in the direct-color layout (32 bits per pixel); other XPM readers do "
           "not understand it; leave out --direct for a standard file of its own colors\n";
}

std::string bitsOf(const std::string &xpm) {
    std::string line = runTool({"info", xpm}).out;
    std::size_t at = line.find(" bits per pixel");
    std::size_t comma = line.rfind(", ", at);
    return at == std::string::npos || comma == std::string::npos ? line : line.substr(comma + 2, at - comma - 2);
}

// The color values of a file as libXpm reads it; empty when libXpm refuses it.
std::vector<std::string> libXpmColors(const std::string &path) {
    XpmImage image;
    if (XpmReadFileToXpmImage(const_cast<char *>(path.c_str()), &image, nullptr) != XpmSuccess) return {};
    std::vector<std::string> colors;
    for (unsigned i = 0; i < image.ncolors; ++i)
        colors.push_back(image.colorTable[i].c_color != nullptr ? image.colorTable[i].c_color : "");
    XpmFreeXpmImage(&image);
    return colors;
}

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// width x height pixels of exactly `colors` opaque colors (none of them the None color),
// every third pixel or so fully transparent with a random color of its own.
Rgba iconImage(uint32_t width, uint32_t height, uint32_t colors, unsigned seed) {
    std::mt19937 rng(seed);
    std::set<uint32_t> seen{0xB2C0DC};
    std::vector<uint32_t> palette;
    while (palette.size() < colors)
        if (uint32_t c = rng() & 0xFFFFFF; seen.insert(c).second) palette.push_back(c);
    Rgba image;
    image.width = width;
    image.height = height;
    for (uint32_t i = 0; i < width * height; ++i) {
        const bool clear = colors == 0 || (i >= colors && rng() % 3 == 0);
        uint32_t c = clear ? rng() : palette[i < colors ? i : rng() % colors];
        image.pixels.insert(image.pixels.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                                 static_cast<uint8_t>(c), static_cast<uint8_t>(clear ? 0 : 255)});
    }
    if (colors > 0) image.pixels[4 * (width * height - 1) + 3] = 0;  // at least one transparent pixel
    return image;
}

// The number of colors of an image, all fully transparent pixels one color.
std::size_t distinctColors(const Rgba &image) {
    std::set<uint32_t> colors;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        const uint8_t *p = &image.pixels[i];
        colors.insert(p[3] == 0 ? 0 : static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
    }
    return colors.size();
}

// base.xpm, read back by the tool, is transparent exactly where the input was below half
// alpha, and opaque elsewhere.
void expectPaletteAlpha(const std::string &base, const Rgba &input) {
    ASSERT_EQ(runTool({"convert", base + ".xpm", base + "-back.png"}).exitStatus, 0);
    Rgba back = readTestPng(base + "-back.png");
    ASSERT_EQ(back.pixels.size(), input.pixels.size());
    std::size_t wrongAlpha = 0;
    for (std::size_t i = 3; i < input.pixels.size(); i += 4)
        wrongAlpha += back.pixels[i] != (input.pixels[i] < 128 ? 0 : 255);
    EXPECT_EQ(wrongAlpha, 0u) << "transparent exactly where the input was below half alpha";
}

// Equal alpha everywhere, equal colors where opaque: fully transparent pixels have no color.
void expectSameVisiblePixels(const Rgba &got, const Rgba &want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.pixels.size(), want.pixels.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < want.pixels.size(); i += 4) {
        bool same =
            got.pixels[i + 3] == want.pixels[i + 3] &&
            (want.pixels[i + 3] == 0 || (got.pixels[i] == want.pixels[i] && got.pixels[i + 1] == want.pixels[i + 1] &&
                                         got.pixels[i + 2] == want.pixels[i + 2]));
        differ += same ? 0 : 1;
    }
    EXPECT_EQ(differ, 0u) << "pixels differ";
}

// Three pixels of None (in two letter cases), three of red.
const std::string kNoneXpm =
    "/* XPM */\nstatic char *t[] = {\n\"3 2 3 1\",\n\"  c None\",\n\"r c #FF0000\",\n"
    "\"n c none\",\n\" r \",\n\"rnr\"\n};\n";

TEST(XpmtoolTransparency, OnlyNoneBecomesTransparent) {
    // One step off in blue, then in green, then the None color as an explicit value, and None.
    std::string xpm = fixture("near-none.xpm",
                              "/* XPM */\nstatic char *t[] = {\n\"4 1 4 1\",\n"
                              "\"d c #B2C0DD\",\n\"g c #B2C1DC\",\n\"n c #B2C0DC\",\n"
                              "\"  c None\",\n\"dgn \"\n};\n");
    const std::string head = "P7\nWIDTH 4\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
                             bytes({178, 192, 221, 255, 178, 193, 220, 255});
    // As X11 reads it, the color 178, 192, 220 is a color like any other; by the
    // filter's rules it is None, the only sign of None that those rules leave.
    for (const bool rules : {false, true}) {
        SCOPED_TRACE(rules ? "--filter-rules" : "as X11 reads it");
        std::string pam = scratchPath(rules ? "near-none-rules.pam" : "near-none.pam");
        ToolRun run = runTool(rules ? std::vector<std::string>{"convert", "--filter-rules", xpm, pam}
                                    : std::vector<std::string>{"convert", xpm, pam});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(readFile(pam), head + bytes({178, 192, 220, rules ? 0 : 255, 178, 192, 220, 0}));
    }
}

TEST(XpmtoolTransparency, TheNoneColorBecomesAlphaInPngAndPam) {
    std::string xpm = fixture("none.xpm", kNoneXpm);
    const std::string none = bytes({178, 192, 220}), red = bytes({255, 0, 0});
    const std::string clear = none + bytes({0}), opaqueRed = red + bytes({255});
    const std::string opaqueNone = none + bytes({255});
    struct Case {
        const char *name;
        bool opaque;
        const char *ext;
        std::string expected;  // PNG: the RGBA pixels; PAM and PPM: the file
    };
    const std::string pamHead = "P7\nWIDTH 3\nHEIGHT 2\n";
    const Case cases[] = {
        {"png", false, "png", clear + opaqueRed + clear + opaqueRed + clear + opaqueRed},
        {"pam", false, "pam",
         pamHead + "DEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + clear + opaqueRed + clear + opaqueRed + clear +
             opaqueRed},
        {"ppm", false, "ppm", "P6\n3 2\n255\n" + none + red + none + red + none + red},
        {"png_opaque", true, "png", opaqueNone + opaqueRed + opaqueNone + opaqueRed + opaqueNone + opaqueRed},
        {"pam_opaque", true, "pam",
         pamHead + "DEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + none + red + none + red + none + red},
    };
    // None is None in either reading.
    for (const Case &c : cases)
        for (const bool rules : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rules ? " --filter-rules" : ""));
            std::string out = scratchPath(std::string("none-") + c.name + (rules ? "-rules." : ".") + c.ext);
            std::vector<std::string> args{"convert", xpm, out};
            if (c.opaque) args.insert(args.begin() + 1, "--opaque");
            if (rules) args.insert(args.begin() + 1, "--filter-rules");
            ToolRun run = runTool(args);
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(run.err, "");
            if (std::string(c.ext) == "png") {
                Rgba image = readTestPng(out);
                EXPECT_TRUE(image.indexed) << "a palette image stays an indexed PNG";
                EXPECT_EQ(std::string(image.pixels.begin(), image.pixels.end()), c.expected);
            } else {
                EXPECT_EQ(readFile(out), c.expected);
            }
        }
}

struct IconCase {
    const char *name;
    uint32_t width, height, colors;  // opaque colors; 0: every pixel transparent
};

void PrintTo(const IconCase &c, std::ostream *os) { *os << c.name; }

class BinaryAlpha : public ::testing::TestWithParam<IconCase> {};

TEST_P(BinaryAlpha, BecomesAPaletteXpmWithANoneEntryAndComesBackPixelForPixel) {
    const IconCase &c = GetParam();
    Rgba image = iconImage(c.width, c.height, c.colors, c.colors * 31 + c.width);
    std::string base = scratchPath(std::string("icon-") + c.name);
    writeTestPng(base + ".png", image, true);

    ToolRun toXpm = runTool({"convert", base + ".png", base + ".xpm"});
    ASSERT_EQ(toXpm.exitStatus, 0) << toXpm.err;
    EXPECT_EQ(toXpm.err, "");
    EXPECT_EQ(bitsOf(base + ".xpm"), "8");
    // Another reader opens it: every opaque color and one None entry.
    std::vector<std::string> colors = libXpmColors(base + ".xpm");
    EXPECT_EQ(colors.size(), c.colors + 1);
    EXPECT_EQ(std::count(colors.begin(), colors.end(), kNoneValue), 1);

    ToolRun back = runTool({"convert", base + ".xpm", base + "-back.png"});
    ASSERT_EQ(back.exitStatus, 0) << back.err;
    expectSameVisiblePixels(readTestPng(base + "-back.png"), image);
}

INSTANTIATE_TEST_SUITE_P(Icons, BinaryAlpha,
                         ::testing::Values(IconCase{"one_color", 5, 4, 1}, IconCase{"icon_48", 48, 48, 40},
                                           IconCase{"colors_255", 24, 24, 255}, IconCase{"all_transparent", 3, 3, 0}),
                         [](const ::testing::TestParamInfo<IconCase> &info) { return std::string(info.param.name); });

// Images with transparency that no palette holds as they are: --direct keeps every
// sample in 32 bits; by default they become a palette file, transparent below half alpha.
TEST(XpmtoolTransparency, ImagesAPaletteCannotHoldAreReducedOrKeptWhole) {
    struct Case {
        const char *name;
        uint32_t colors;
        int changedPixel;    // -1: none
        uint32_t changedTo;  // RGBA
    };
    const Case cases[] = {
        {"translucent_pixel", 20, 3, 0x10203080},
        {"colors_256", 256, -1, 0},  // with the None entry, one more than a palette holds
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rgba image = iconImage(20, 20, c.colors, 7);
        if (c.changedPixel >= 0)
            for (int k = 0; k < 4; ++k)
                image.pixels[4 * c.changedPixel + k] = static_cast<uint8_t>(c.changedTo >> (24 - 8 * k));
        std::string base = scratchPath(std::string("fallback-") + c.name);
        writeTestPng(base + ".png", image, true);
        ToolRun direct = runTool({"convert", "--direct", base + ".png", base + "-direct.xpm"});
        ASSERT_EQ(direct.exitStatus, 0) << direct.err;
        EXPECT_EQ(direct.err, warningFor(base + "-direct.xpm"));
        EXPECT_EQ(bitsOf(base + "-direct.xpm"), "32");
        ToolRun back = runTool({"convert", base + "-direct.xpm", base + "-back.png"});
        ASSERT_EQ(back.exitStatus, 0) << back.err;
        EXPECT_TRUE(readTestPng(base + "-back.png").pixels == image.pixels) << "every sample is kept";

        // By default a standard file of every color, translucency settled at half alpha.
        ToolRun whole = runTool({"convert", base + ".png", base + ".xpm"});
        ASSERT_EQ(whole.exitStatus, 0) << whole.err;
        EXPECT_EQ(whole.err.find("warning: an XPM file holds no translucency") != std::string::npos,
                  c.changedPixel >= 0)
            << whole.err;
        std::vector<std::string> colors = libXpmColors(base + ".xpm");
        EXPECT_EQ(colors.size(), distinctColors(image));
        EXPECT_EQ(std::count(colors.begin(), colors.end(), kNoneValue), 1);
        expectPaletteAlpha(base, image);

        ToolRun reduced = runTool({"convert", "--colors", "256", base + ".png", base + ".xpm"});
        ASSERT_EQ(reduced.exitStatus, 0) << reduced.err;
        EXPECT_EQ(bitsOf(base + ".xpm"), "8");
        colors = libXpmColors(base + ".xpm");
        EXPECT_LE(colors.size(), 256u);
        EXPECT_EQ(std::count(colors.begin(), colors.end(), kNoneValue), 1);
        expectPaletteAlpha(base, image);
    }
}

TEST(XpmtoolTransparency, ToOtherFormatsTransparentPixelsKeepTheirColors) {
    Rgba image = iconImage(6, 5, 3, 11);
    std::string base = scratchPath("keep");
    writeTestPng(base + ".png", image, true);
    ASSERT_EQ(runTool({"convert", base + ".png", base + "-copy.png"}).exitStatus, 0);
    EXPECT_TRUE(readTestPng(base + "-copy.png").pixels == image.pixels);
}

TEST(XpmtoolColors, TransparentPixelsStayTransparentThroughTheQuantizer) {
    // Some 900 colors, a transparent band, and a block of the None color itself that stays opaque.
    Rgba image;
    image.width = 40;
    image.height = 30;
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            bool clear = y >= 10 && y < 14;
            bool noneBlock = x < 12 && y >= 20;
            uint8_t r = noneBlock ? 178 : static_cast<uint8_t>(x * 6),
                    g = noneBlock ? 192 : static_cast<uint8_t>(y * 8);
            uint8_t b = noneBlock ? 220 : static_cast<uint8_t>(x * 7 + y * 13);
            image.pixels.insert(image.pixels.end(), {r, g, b, static_cast<uint8_t>(clear ? 0 : 255)});
        }
    struct Case {
        const char *name;
        bool translucent;
        const char *colors;                // --colors N
        std::size_t minColors, maxColors;  // the None entry included
    } cases[] = {{"binary", false, "16", 2, 16},
                 {"translucent", true, "16", 2, 16},
                 {"two_colors", false, "2", 2, 2},  // None and one color
                 {"two_colors_translucent", true, "2", 2, 2},
                 {"256", false, "256", 17, 256},
                 {"256_translucent", true, "256", 17, 256}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rgba input = image;
        // Translucent pixels: below half alpha they become transparent, the others opaque.
        if (c.translucent) input.pixels[3] = 127, input.pixels[7] = 128, input.pixels[11] = 1, input.pixels[15] = 254;
        std::string base = scratchPath(std::string("quantized-") + c.name);
        writeTestPng(base + ".png", input, true);
        std::vector<std::string> args{"convert", base + ".png", base + ".xpm"};
        if (c.colors != nullptr) args.insert(args.begin() + 1, {"--colors", c.colors});
        ToolRun run = runTool(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        std::vector<std::string> colors = libXpmColors(base + ".xpm");
        EXPECT_GE(colors.size(), c.minColors);
        EXPECT_LE(colors.size(), c.maxColors);
        EXPECT_EQ(std::count(colors.begin(), colors.end(), kNoneValue), 1);
        std::string expected;
        if (c.translucent)
            expected = base +
                       ".png: warning: a palette holds no translucency: pixels of alpha below 128 became "
                       "transparent, the others opaque\n";
        EXPECT_EQ(run.err, expected);

        expectPaletteAlpha(base, input);
    }
}

// An opaque pixel of the None color stays opaque in an XPM file: a standard file writes
// its color; the contract's writer (--direct) would write it as None, so there it is
// moved one step in blue, with a note, beside transparent pixels or not.
TEST(XpmtoolTransparency, AnOpaquePixelOfTheNoneColorStaysOpaqueInAnXpmFile) {
    for (bool transparency : {false, true}) {
        SCOPED_TRACE(transparency ? "beside transparent pixels" : "no transparency");
        Rgba image = iconImage(6, 5, 9, 3);
        if (!transparency)
            for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
        const std::size_t at = 4 * 2;  // an opaque pixel of its own color
        image.pixels[at] = 178, image.pixels[at + 1] = 192, image.pixels[at + 2] = 220, image.pixels[at + 3] = 255;
        const std::string base = scratchPath(std::string("opaque-none-") + (transparency ? "clear" : "opaque"));
        writeTestPng(base + ".png", image, true);
        ToolRun exact = runTool({"convert", base + ".png", base + ".xpm"});
        ASSERT_EQ(exact.exitStatus, 0) << exact.err;
        EXPECT_EQ(exact.err, "");
        std::vector<std::string> colors = libXpmColors(base + ".xpm");
        EXPECT_EQ(std::count(colors.begin(), colors.end(), kNoneValue), transparency ? 1 : 0);
        ASSERT_EQ(runTool({"convert", base + ".xpm", base + "-back.png"}).exitStatus, 0);
        expectSameVisiblePixels(readTestPng(base + "-back.png"), image);

        for (bool quiet : {false, true}) {
            std::vector<std::string> args{"convert", "--direct", base + ".png", base + ".xpm"};
            if (quiet) args.insert(args.begin() + 1, "--quiet");
            ToolRun run = runTool(args);
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(run.err, quiet ? ""
                                     : base +
                                           ".xpm: note: opaque pixels of 178, 192, 220 were saved as 178, 192, "
                                           "221: an XPM file holds that color as None, which every reader shows "
                                           "transparent\n");
        }
        EXPECT_EQ(bitsOf(base + ".xpm"), "8") << "the palette is the image's own";
        colors = libXpmColors(base + ".xpm");
        EXPECT_EQ(std::count(colors.begin(), colors.end(), kNoneValue), transparency ? 1 : 0);
        ASSERT_EQ(runTool({"convert", base + ".xpm", base + "-back.png"}).exitStatus, 0);
        Rgba back = readTestPng(base + "-back.png");
        image.pixels[at + 2] = 221;
        expectSameVisiblePixels(back, image);
    }
}

// --colors 2 beside transparency: None and one color, for an image whose transparent
// pixels are too few for the quantizer to give them one of its two entries.
TEST(XpmtoolColors, TwoColorsBesideTransparencyAreNoneAndOneColor) {
    Rgba image;
    image.width = image.height = 4;
    for (int i = 0; i < 16; ++i) {
        const uint8_t v = static_cast<uint8_t>(i * 16);
        image.pixels.insert(image.pixels.end(), {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2),
                                                 static_cast<uint8_t>(i == 5 ? 0 : 255)});
    }
    const std::string base = scratchPath("two-colors-4x4");
    writeTestPng(base + ".png", image, true);
    ToolRun run = runTool({"convert", "--colors", "2", base + ".png", base + ".xpm"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::vector<std::string> colors = libXpmColors(base + ".xpm");
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(std::count(colors.begin(), colors.end(), kNoneValue), 1);
    expectPaletteAlpha(base, image);
}

}  // namespace
