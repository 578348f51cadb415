// scale_test.cpp: --scale N: a theme's XPM file enlarged with its hotspot at (x·N, y·N)
// and its s keys, extension, comments and name kept, read back by libXpm; a PNG
// enlarged pixel for pixel; the pixel limit on the enlarged image.
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/libxpm_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::LibXpmFile;
using testsupport::libXpmText;
using testsupport::runTool;
using testsupport::scratchPath;
using testsupport::ToolRun;

// A 3 x 2 button of a window-manager theme: a hotspot at (2, 1), s keys the manager
// looks up, an extension, comments.
const std::string kButton =
    "/* XPM */\n"
    "static char *close_button[] = {\n"
    "/* a close button */\n"
    "\"3 2 3 1 2 1 XPMEXT\",\n"
    "\". c #102030 s foreground\",\n"
    "\"# c None s background\",\n"
    "\"o c red s active\",\n"
    "/* pixels */\n"
    "\".#o\",\n"
    "\"o.#\",\n"
    "\"XPMEXT theme version 2\",\n"
    "\"XPMENDEXT\"\n"
    "};\n";

TEST(XpmtoolScale, AThemeFileKeepsItsSymbolsAndItsHotspotScaled) {
    const std::string in = testsupport::fixture("close_button.xpm", kButton);
    const std::string out = scratchPath("close_button-3.xpm");
    const ToolRun run = runTool({"convert", "--scale", "3", in, out});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");

    LibXpmFile source(in), scaled(out);
    ASSERT_EQ(source.status, XpmSuccess);
    ASSERT_EQ(scaled.status, XpmSuccess);
    ASSERT_EQ(scaled.image.width, 9u);
    ASSERT_EQ(scaled.image.height, 6u);
    ASSERT_EQ(scaled.image.ncolors, 3u);
    for (unsigned k = 0; k < 3; ++k) {
        const XpmColor &a = source.image.colorTable[k], &b = scaled.image.colorTable[k];
        EXPECT_EQ(libXpmText(b.string), libXpmText(a.string));
        EXPECT_EQ(libXpmText(b.symbolic), libXpmText(a.symbolic));
        EXPECT_EQ(libXpmText(b.c_color), libXpmText(a.c_color));
    }
    for (unsigned y = 0; y < 6; ++y)
        for (unsigned x = 0; x < 9; ++x)
            EXPECT_EQ(scaled.image.data[y * 9 + x], source.image.data[(y / 3) * 3 + x / 3]) << x << ", " << y;
    ASSERT_NE(scaled.info.valuemask & XpmHotspot, 0u);
    EXPECT_EQ(scaled.info.x_hotspot, 6u);
    EXPECT_EQ(scaled.info.y_hotspot, 3u);
    ASSERT_EQ(scaled.info.nextensions, 1u);
    EXPECT_EQ(libXpmText(scaled.info.extensions[0].name), libXpmText(source.info.extensions[0].name));
    EXPECT_EQ(libXpmText(scaled.info.colors_cmt), libXpmText(source.info.colors_cmt));
    EXPECT_EQ(libXpmText(scaled.info.pixels_cmt), libXpmText(source.info.pixels_cmt));
    EXPECT_NE(testsupport::readFile(out).find("static char *close_button[]"), std::string::npos);

    // --hotspot gives the enlarged image's own.
    const std::string set = scratchPath("close_button-set.xpm");
    ASSERT_EQ(runTool({"convert", "--scale", "2", "--hotspot", "1,1", in, set}).exitStatus, 0);
    LibXpmFile given(set);
    ASSERT_EQ(given.status, XpmSuccess);
    EXPECT_EQ(given.info.x_hotspot, 1u);
    EXPECT_EQ(given.info.y_hotspot, 1u);
}

TEST(XpmtoolScale, AnyInputIsEnlargedPixelForPixelWithinThePixelLimit) {
    testsupport::Rgba two{2, 1, {255, 0, 0, 255, 0, 0, 255, 100}};
    const std::string png = scratchPath("two.png"), out = scratchPath("two-16.png");
    testsupport::writeTestPng(png, two, true);
    ASSERT_EQ(runTool({"convert", "--scale", "16", png, out}).exitStatus, 0);
    const testsupport::Rgba got = testsupport::readTestPng(out);
    ASSERT_EQ(got.width, 32u);
    ASSERT_EQ(got.height, 16u);
    for (std::size_t p = 0; p < 32 * 16; ++p)
        for (std::size_t s = 0; s < 4; ++s) ASSERT_EQ(got.pixels[p * 4 + s], two.pixels[(p % 32 / 16) * 4 + s]) << p;

    // 2 pixels are within a limit of 100, their enlargement (512) is not.
    const ToolRun refused = runTool({"convert", "--scale", "16", "--max-pixels", "100", png, scratchPath("no.png")});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, png +
                               ": scaled by 16, the image is 32 x 16 pixels, above the limit of 100 pixels; "
                               "--max-pixels N raises it\n");
    EXPECT_EQ(runTool({"convert", "--scale", "17", png, out}).exitStatus, 2);
}

}  // namespace
