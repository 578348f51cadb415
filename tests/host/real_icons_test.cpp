// real_icons_test.cpp: xpmtool's default reading of real XPM files, the icons of Debian's
// fvwm-icons, converted in one batch to PNG and held against libXpm pixel for pixel in
// RGBA; each file with colors that X11 does not know gets a warning that counts them.
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/libxpm_reference.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(XpmtoolRealIcons, ReadAsLibXpmReadsThem) {
    namespace fs = std::filesystem;
    const fs::path dir = "/usr/share/pixmaps/fvwm";
    ASSERT_TRUE(fs::is_directory(dir)) << "fvwm-icons is not installed";
    std::vector<std::string> icons;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".xpm") icons.push_back(entry.path().string());
    // Directory iteration has no fixed order; sorting gives the same command line on every run.
    std::sort(icons.begin(), icons.end());
    const std::string out = testsupport::scratchPath("real-icons");
    std::vector<std::string> args{"convert", "-j", "4", "-o", out, "--to", "png"};
    args.insert(args.end(), icons.begin(), icons.end());
    const testsupport::ToolRun run = testsupport::runTool(args);

    int compared = 0, named = 0;
    for (const std::string &icon : icons) {
        testsupport::LibXpmImage want;
        // An icon that libXpm refuses has no reference, so it is left out of the comparison and of
        // the count, though it stays in the batch.
        if (!testsupport::readWithLibXpm(icon, want)) continue;
        SCOPED_TRACE(icon);
        // Only the file name is kept and its extension replaced, so a.xpm is looked for as a.png
        // in the output directory.
        const fs::path png = fs::path(out) / fs::path(icon).filename().replace_extension(".png");
        ASSERT_TRUE(fs::exists(png)) << run.err;
        const testsupport::Rgba got = testsupport::readTestPng(png.string());
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        std::size_t differ = 0;
        // Counts differing components, not pixels, and compares the color even where alpha is 0,
        // unlike a comparison by transparency alone.
        for (std::size_t i = 0; i < want.pixels.size(); ++i)
            for (std::size_t k = 0; k < 4; ++k) differ += got.pixels[4 * i + k] != want.pixels[i][k] ? 1 : 0;
        EXPECT_EQ(differ, 0u);
        const std::string warning = icon + ": warning: " + std::to_string(want.unknown.size()) +
                                    (want.unknown.size() == 1 ? " color" : " colors") + " that X11 does not know";
        // Checks both directions: the warning with the exact count must appear when libXpm's
        // reading lists unknown colors, and a count of 0 must not be reported.
        EXPECT_EQ(run.err.find(warning) != std::string::npos, !want.unknown.empty()) << run.err;
        named += want.unknown.empty() ? 0 : 1;
        ++compared;
    }
    // Keeps the test from passing on an almost empty directory or when libXpm refuses most icons.
    EXPECT_GT(compared, 300);
    std::cout << icons.size() << " icons, " << compared << " read by libXpm and compared, " << named
              << " with colors that X11 does not know\n";
}

}  // namespace
