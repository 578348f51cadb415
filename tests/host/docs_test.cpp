// docs_test.cpp: the README's picture, docs/sample.png, is what xpmtool makes of the
// bundled sample today, pixel for pixel, transparency included.
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> rgbaOf(const std::string &path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << png.message;
        return {};
    }
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    EXPECT_NE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr), 0) << png.message;
    return pixels;
}

TEST(Docs, ThePictureIsWhatTheToolMakesOfTheSample) {
    const std::string src = XPMFILTER_SOURCE_DIR;
    const std::string fresh = testsupport::scratchPath("sample.png");
    testsupport::ToolRun run = testsupport::runTool({"convert", src + "/samples/sunrise.xpm", fresh});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::vector<uint8_t> expected = rgbaOf(fresh);
    EXPECT_EQ(expected.size(), 16u * 16u * 4u);
    // The corners are None: the picture shows the sample's transparency.
    EXPECT_EQ(expected.size() > 3 ? expected[3] : 255, 0) << "the top left corner is transparent";
    EXPECT_TRUE(rgbaOf(src + "/docs/sample.png") == expected)
        << "docs/sample.png is stale: xpmtool convert samples/sunrise.xpm docs/sample.png";
}

}  // namespace
