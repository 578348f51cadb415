// bitmap_test.cpp: the host's bitmap: its pixel layouts expanded to RGBA, the row
// callbacks' checks, and every depth saved and loaded back through the real filter
// with the host's callbacks.
#include "host/image/bitmap.h"
#include "host/image/filter_loader.h"
#include "host/image/palette.h"
#include "host/image/xpm.h"
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace xpmtool;

// The sentence of a failure, "" for none.
std::string text(const Failure &failure) { return failure ? sentence(*failure) : ""; }

// An XPM file loaded as the tool loads it, after a probe of its own, None kept opaque.
Failure loadWithItsProbe(const Filter &filter, const std::string &path, HostBitmap &bitmap) {
    const ReadOptions options{.opaque = true};
    ProbeResult probe = probeXpm(filter, NamedFile{path, path}, options.dialect);
    if (!probe.isXpm()) return probe.failure;
    std::vector<Message> warnings;
    return loadXpm(filter, NamedFile{path, path}, probe.info, options, bitmap, warnings);
}

TEST(HostBitmap, EveryLayoutExpandsToRgba) {
    struct LayoutCase {
        int bits;
        std::vector<uint8_t> pixel;
        std::array<uint8_t, 4> rgba;
    };
    const LayoutCase cases[] = {
        {8, {1}, {30, 20, 10, 255}},               // palette entry 1: blue 10, green 20, red 30
        {16, {0x1F, 0x7C}, {255, 0, 255, 255}},    // 5-5-5 little-endian, red and blue full
        {16, {0xE0, 0x03}, {0, 255, 0, 255}},      // green full
        {16, {0x10, 0x42}, {132, 132, 132, 255}},  // 16 of 31 widens to 132
        {16, {0xFF, 0xFF}, {255, 255, 255, 255}},  // bit 15 is not a color bit
        {24, {1, 2, 3}, {3, 2, 1, 255}},           // blue, green, red
        {32, {1, 2, 3, 4}, {3, 2, 1, 4}},          // blue, green, red, alpha
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.bits);
        HostBitmap bitmap;
        ASSERT_TRUE(bitmap.reset(1, 1, c.bits));
        bitmap.desc().palette[1] = PaletteEntry{10, 20, 30, 0};
        std::copy(c.pixel.begin(), c.pixel.end(), bitmap.row(0));
        std::array<uint8_t, 4> rgba{};
        rowToRgba(bitmap, 0, rgba.data());
        EXPECT_EQ(rgba, c.rgba);
    }
}

TEST(HostBitmap, RefusesDepthsAndSizesItCannotHold) {
    HostBitmap bitmap;
    EXPECT_FALSE(bitmap.reset(4, 4, 12));
    EXPECT_FALSE(bitmap.reset(4, -1, 8));
    EXPECT_FALSE(bitmap.reset(0xFFFFFFFFu, 0x7FFFFFFF, 32));
    EXPECT_TRUE(bitmap.reset(0, 0, 24));
}

TEST(HostBitmap, RowCallbacksRefuseRowsOutsideTheImage) {
    HostBitmap bitmap;
    ASSERT_TRUE(bitmap.reset(2, 3, 8));
    const uint8_t row[2] = {7, 9};
    BitmapDesc *desc = &bitmap.desc();
    EXPECT_EQ(hostRowCallback(0, desc, row, 3, -1, 1, 0), HOST_ROW_OUT_OF_RANGE);
    EXPECT_EQ(hostRowCallback(0, desc, row, 3, 3, 1, 0), HOST_ROW_OUT_OF_RANGE);
    EXPECT_EQ(hostRowCallback(0, desc, row, 3, 2, 2, 0), HOST_ROW_OUT_OF_RANGE);
    EXPECT_EQ(hostRowCallback(0, desc, row, 11, 2, 1, 0), FLT_SUCCESS);
    EXPECT_EQ(bitmap.row(2)[1], 9);
    EXPECT_EQ(bitmap.rowsStored(), 1);

    uint32_t context = 0, paramA = 0, extra = 0;
    uint8_t *buffer = nullptr;
    ASSERT_EQ(hostBeginGetRows(desc, &context, 8, &paramA, &buffer, 1, 0, 0, &extra), FLT_SUCCESS);
    ASSERT_NE(buffer, nullptr);
    uint8_t foreign[2];
    EXPECT_EQ(hostGetRows(desc, context, foreign, 0, 1, paramA, 0, 0, extra), HOST_BAD_ROW_BUFFER);
    EXPECT_EQ(hostGetRows(desc, context, buffer, 0, 2, paramA, 0, 0, extra), HOST_BAD_ROW_BUFFER);
    EXPECT_EQ(hostGetRows(desc, context, buffer, 3, 1, paramA, 0, 0, extra), HOST_ROW_OUT_OF_RANGE);
    EXPECT_EQ(hostGetRows(desc, context, buffer, 2, 1, paramA, 0, 0, extra), FLT_SUCCESS);
    EXPECT_EQ(buffer[0], 7);
    hostEndGetRows(desc, &context, &paramA, &buffer, &extra);
    EXPECT_EQ(buffer, nullptr);
}

TEST(HostBitmap, PaletteFollowsFirstAppearanceAndTranslucencyWins) {
    RgbaImage image;
    image.width = 3;
    image.height = 1;
    image.hasAlpha = true;
    image.pixels = {9, 8, 7, 255, 1, 2, 3, 255, 9, 8, 7, 255};
    HostBitmap bitmap;
    ASSERT_TRUE(bitmapFromRgba(image, bitmap, true));
    ASSERT_EQ(bitmap.bitsPerPixel(), 8);  // an alpha channel that is fully opaque
    EXPECT_EQ(bitmap.desc().colorCount, 2u);
    EXPECT_EQ(bitmap.desc().palette[0].red, 9);
    EXPECT_EQ(bitmap.desc().palette[1].blue, 3);
    EXPECT_EQ(std::vector<uint8_t>(bitmap.row(0), bitmap.row(0) + 3), (std::vector<uint8_t>{0, 1, 0}));

    image.pixels[7] = 254;
    ASSERT_TRUE(bitmapFromRgba(image, bitmap, true));
    EXPECT_EQ(bitmap.bitsPerPixel(), 32);
    EXPECT_EQ(bitmap.row(0)[7], 254);
}

// A file replaced between the probe and the load by one of another size or depth delivers
// no row into the bitmap the probe sized (a narrower file's rows would be read past their
// end), in either reading, and the load says why.
TEST(XpmLoad, AFileChangedSinceItsProbeIsRefused) {
    Filter filter;
    ASSERT_EQ(text(filter.open(XPMFILTER_LIBRARY_PATH)), "");
    const std::string path = testsupport::scratchPath("changed.xpm");
    const std::string small = "/* XPM */\nstatic char *a[] = {\n\"2 1 1 1\",\n\"a c red\",\n\"aa\"\n};\n";
    std::string manyText = "/* XPM */\nstatic char *a[] = {\n\"64 1 300 2\",\n";
    for (int k = 0; k < 300; ++k)
        manyText +=
            std::string("\"") + static_cast<char>('!' + k / 90) + static_cast<char>('!' + k % 90) + " c #102030\",\n";
    manyText += "\"" + std::string(128, '!') + "\"\n};\n";
    const std::string &many = manyText;
    // Of the small file's size, deeper: only the depth tells the change.
    std::string deep = "/* XPM */\nstatic char *a[] = {\n\"2 1 300 2\",\n";
    for (int k = 0; k < 300; ++k)
        deep +=
            std::string("\"") + static_cast<char>('!' + k / 90) + static_cast<char>('!' + k % 90) + " c #102030\",\n";
    deep += "\"!!!!\"\n};\n";
    const std::string wide =
        "/* XPM */\nstatic char *a[] = {\n\"4096 1 1 1\",\n\"a c red\",\n\"" + std::string(4096, 'a') + "\"\n};\n";
    for (Dialect dialect : {Dialect::x11, Dialect::contract}) {
        using Change = std::pair<const std::string *, const std::string *>;  // probed, then loaded
        for (auto [first, later] : {Change{&small, &wide}, Change{&wide, &small}, Change{&many, &small},
                                    Change{&small, &many}, Change{&small, &deep}, Change{&deep, &small}}) {
            if (dialect == Dialect::contract && (first == &many || later == &many || first == &deep || later == &deep))
                continue;  // a standard file of 300 colors is not read by the filter's rules
            testsupport::writeFile(path, *first);
            ProbeResult probe = probeXpm(filter, NamedFile{path, path}, dialect);
            ASSERT_TRUE(probe.isXpm());
            testsupport::writeFile(path, *later);
            HostBitmap bitmap;
            std::vector<Message> warnings;
            ReadOptions options;
            options.dialect = dialect;
            EXPECT_EQ(text(loadXpm(filter, NamedFile{path, path}, probe.info, options, bitmap, warnings)),
                      path + ": the file changed between its probe and its load; read it again");
            EXPECT_EQ(bitmap.rowsStored(), 0);
        }
    }
}

class FilterRoundTrip : public testsupport::KernelTest, public ::testing::WithParamInterface<int> {};

// The real filter through dlopen, saving with beginGetRows, getRows and endGetRows and
// loading with rowCallback: every depth comes back byte for byte, palette included.
TEST_P(FilterRoundTrip, EveryDepthComesBackThroughTheHostsCallbacks) {
    const int bits = GetParam();
    Filter filter;
    ASSERT_EQ(text(filter.open(XPMFILTER_LIBRARY_PATH)), "");

    HostBitmap saved;
    ASSERT_TRUE(saved.reset(7, 5, bits));
    std::mt19937 rng(static_cast<unsigned>(bits));
    const uint32_t colors = 70;  // two characters per pixel in the palette layout
    for (int32_t y = 0; y < saved.height(); ++y)
        for (std::size_t i = 0; i < saved.stride(); ++i)
            saved.row(y)[i] = static_cast<uint8_t>(bits == 8 ? rng() % colors : rng());
    if (bits == 8) {
        saved.desc().colorCount = colors;
        for (uint32_t i = 0; i < colors; ++i)
            saved.desc().palette[i] =
                PaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(3 * i), static_cast<uint8_t>(255 - i), 0};
    }
    std::string path = testsupport::scratchPath("depth" + std::to_string(bits) + ".xpm");
    // The contract's writer: the direct-color layout for 16, 24 and 32 bits.
    ASSERT_EQ(text(saveXpm(filter, saved, NamedFile{path, path}, WriteOptions{nullptr, true, true})), "");

    HostBitmap loaded;
    ASSERT_EQ(text(loadWithItsProbe(filter, path, loaded)), "");
    ASSERT_EQ(loaded.bitsPerPixel(), bits);
    ASSERT_EQ(loaded.width(), saved.width());
    ASSERT_EQ(loaded.height(), saved.height());
    for (int32_t y = 0; y < saved.height(); ++y)
        EXPECT_EQ(std::vector<uint8_t>(loaded.row(y), loaded.row(y) + loaded.stride()),
                  std::vector<uint8_t>(saved.row(y), saved.row(y) + saved.stride()))
            << "row " << y;
    if (bits == 8) {
        EXPECT_EQ(loaded.desc().colorCount, colors);
        EXPECT_EQ(std::memcmp(loaded.desc().palette, saved.desc().palette, colors * sizeof(PaletteEntry)), 0);
    }

    // And the tool writes it as a PNG of the same colors.
    std::string png = path + ".png";
    testsupport::ToolRun run = testsupport::runTool({"convert", path, png});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, png.c_str()), 0) << image.message;
    EXPECT_EQ((image.format & PNG_FORMAT_FLAG_ALPHA) != 0, bits == 32);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;
    std::vector<uint8_t> expected(pixels.size());
    for (int32_t y = 0; y < saved.height(); ++y) rowToRgba(saved, y, expected.data() + 4 * y * saved.width());
    EXPECT_TRUE(pixels == expected);
}

INSTANTIATE_TEST_SUITE_P(Depths, FilterRoundTrip, ::testing::Values(8, 16, 24, 32));

}  // namespace
