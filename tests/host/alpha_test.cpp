// alpha_test.cpp: alpha as a theme needs it: --alpha-threshold between opaque and
// transparent, --background flattening translucent pixels first, alike from PNG, PAM
// and a 32-bit XPM file; a glow icon read back by libXpm; --no-dither.
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <X11/xpm.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::readTestPng;
using testsupport::Rgba;
using testsupport::runTool;
using testsupport::scratchPath;
using testsupport::ToolRun;

// Red at alpha 255, 200, 100 and 0.
const std::vector<uint8_t> kAlphas = {255, 200, 100, 0};

Rgba redAtAlphas() {
    Rgba image{static_cast<uint32_t>(kAlphas.size()), 1, {}};
    for (uint8_t a : kAlphas) image.pixels.insert(image.pixels.end(), {255, 0, 0, a});
    return image;
}

// The same pixels as PNG, as PAM (RGB_ALPHA), and as a 32-bit XPM file that the tool
// made of the PNG with --direct.
std::vector<std::string> inputs() {
    const std::string png = scratchPath("alphas.png");
    testsupport::writeTestPng(png, redAtAlphas(), true);
    std::string pam = "P7\nWIDTH 4\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (uint8_t a : kAlphas) pam += std::string{'\xFF', '\0', '\0', static_cast<char>(a)};
    const std::string pamPath = testsupport::fixture("alphas.pam", pam);
    const std::string xpm = scratchPath("alphas32.xpm");
    EXPECT_EQ(runTool({"convert", "-q", "--direct", png, xpm}).exitStatus, 0);
    return {png, pamPath, xpm};
}

// c over the background b at alpha a.
int over(int c, int b, int a) { return static_cast<int>(std::lround((c * a + b * (255.0 - a)) / 255.0)); }

TEST(XpmtoolAlpha, ThresholdAndBackgroundAlikeForEveryInput) {
    const int bg[3] = {0xd6, 0xd3, 0xce};
    struct Case {
        const char *what;
        std::vector<std::string> options;
        std::vector<std::vector<int>> pixels;  // RGBA of the four pixels
    };
    const std::vector<Case> cases = {
        {"no option: the PNG keeps its alpha",
         {},
         {{255, 0, 0, 255}, {255, 0, 0, 200}, {255, 0, 0, 100}, {-1, -1, -1, 0}}},
        {"a threshold of 150",
         {"--alpha-threshold", "150"},
         {{255, 0, 0, 255}, {255, 0, 0, 255}, {-1, -1, -1, 0}, {-1, -1, -1, 0}}},
        {"a threshold of 0: all opaque",
         {"--alpha-threshold", "0"},
         {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {-1, -1, -1, 255}}},
        {"onto the title bar's color, threshold 128",
         {"--background", "#d6d3ce"},
         {{255, 0, 0, 255},
          {over(255, bg[0], 200), over(0, bg[1], 200), over(0, bg[2], 200), 255},
          {-1, -1, -1, 0},
          {-1, -1, -1, 0}}},
        {"onto a named color (X11's names, with a space), every pixel",
         {"--background", "Light Slate Gray", "--alpha-threshold", "0"},
         {{255, 0, 0, 255},
          {over(255, 119, 200), over(0, 136, 200), over(0, 153, 200), 255},
          {over(255, 119, 100), over(0, 136, 100), over(0, 153, 100), 255},
          {119, 136, 153, 255}}},
    };
    const std::vector<std::string> files = inputs();
    for (const Case &c : cases) {
        for (const std::string &in : files) {
            SCOPED_TRACE(std::string(c.what) + ", from " + in);
            const std::string out = scratchPath("alpha-out.png");
            std::vector<std::string> args{"convert", "-q"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.insert(args.end(), {in, out});
            const ToolRun run = runTool(args);
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            const Rgba got = readTestPng(out);
            ASSERT_EQ(got.pixels.size(), 16u);
            for (std::size_t p = 0; p < 4; ++p)
                for (std::size_t s = 0; s < 4; ++s) {
                    const int want = c.pixels[p][s];
                    if (want < 0) continue;  // a transparent pixel's color is not kept
                    EXPECT_NEAR(got.pixels[p * 4 + s], want, 1) << "pixel " << p << ", sample " << s;
                }
        }
    }
}

TEST(XpmtoolAlpha, AGlowIconOntoItsTitleBarOpensInLibXpm) {
    // A red disc of radius 6 with a glow that fades out to radius 12.
    Rgba glow{25, 25, {}};
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) {
            const double d = std::hypot(x - 12, y - 12);
            const int a = d <= 6 ? 255 : d >= 12 ? 0 : static_cast<int>(255 * (12 - d) / 6);
            glow.pixels.insert(glow.pixels.end(), {255, 0, 0, static_cast<uint8_t>(a)});
        }
    const std::string png = scratchPath("glow.png"), xpm = scratchPath("glow.xpm");
    testsupport::writeTestPng(png, glow, true);
    const ToolRun run = runTool({"convert", "--background", "#d6d3ce", "--alpha-threshold", "32", png, xpm});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err.find("translucency"), std::string::npos) << "no pixel left translucent: " << run.err;

    XpmImage image;
    ASSERT_EQ(XpmReadFileToXpmImage(const_cast<char *>(xpm.c_str()), &image, nullptr), XpmSuccess);
    std::set<std::string> colors;
    int none = 0;
    for (unsigned i = 0; i < image.width * image.height; ++i) {
        const char *c = image.colorTable[image.data[i]].c_color;
        if (std::string(c) == "None") ++none;
        colors.insert(c);
    }
    // The glow's pixels of alpha 32 and more are opaque, in shades between red and the
    // title bar's color; the rest None. The image's edge is None, its middle red.
    EXPECT_EQ(std::string(image.colorTable[image.data[0]].c_color), "None");
    EXPECT_GT(colors.size(), 10u) << "the glow is kept as shades, not a hard disc";
    EXPECT_GT(none, 0);
    const std::string middle = image.colorTable[image.data[12 * 25 + 12]].c_color;
    EXPECT_TRUE(middle == "#FF0000" || middle == "#ff0000" || middle == "red") << middle;
    XpmFreeXpmImage(&image);
}

TEST(XpmtoolAlpha, NoDitherGivesEachPixelItsNearestColor) {
    // A smooth ramp of gray reduced to 4 colors: dithered, neighbours alternate between
    // colors; without dithering each run of one color is long.
    Rgba ramp{256, 4, {}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x)
            ramp.pixels.insert(ramp.pixels.end(),
                               {static_cast<uint8_t>(x), static_cast<uint8_t>(x), static_cast<uint8_t>(x), 255});
    const std::string png = scratchPath("ramp.png");
    testsupport::writeTestPng(png, ramp, false);
    auto changes = [&](const std::vector<std::string> &options) {
        const std::string out = scratchPath("ramp-out.png");
        std::vector<std::string> args{"convert", "-q", "--colors", "4"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {png, out});
        EXPECT_EQ(runTool(args).exitStatus, 0);
        const Rgba got = readTestPng(out);
        int count = 0;
        for (std::size_t i = 4; i < 256 * 4; i += 4) count += got.pixels[i] != got.pixels[i - 4];
        return count;
    };
    EXPECT_LE(changes({"--no-dither"}), 3) << "four bands: three changes along a row";
    EXPECT_GT(changes({}), 10) << "dithering alternates";
}

TEST(XpmtoolAlpha, ABackgroundX11DoesNotKnowIsAUsageError) {
    const ToolRun run = runTool({"convert", "--background", "not a color", "a.png", "a.xpm"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("not a color"), std::string::npos) << run.err;
    EXPECT_EQ(runTool({"convert", "--alpha-threshold", "256", "a.png", "a.xpm"}).exitStatus, 2);
}

}  // namespace
