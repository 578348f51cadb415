// quantize_test.cpp: palette reduction through libimagequant: few colors come back
// exact, many colors fit the asked number, and an impossible number is refused; the
// palette bitmap made of a result: one transparent None entry, no opaque None color.
#include "host/image/palette.h"

#include "host/image/bitmap.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <set>
#include <vector>

namespace {

using xpmtool::paletteFromQuantized;
using xpmtool::QuantizedImage;
using xpmtool::quantizeRgba;

std::vector<uint8_t> rgbaOf(const QuantizedImage &q, std::size_t pixel) {
    const uint8_t *p = &q.paletteRgba[q.indices[pixel] * 4u];
    return {p[0], p[1], p[2], p[3]};
}

TEST(Quantize, FewColorsComeBackExactly) {
    // 8 x 2: red, green, blue, and a fully transparent pixel, repeated.
    const std::vector<std::vector<uint8_t>> colors = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 0}};
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), colors[i % 4].begin(), colors[i % 4].end());
    QuantizedImage q;
    std::string error;
    ASSERT_TRUE(quantizeRgba(rgba.data(), 8, 2, 256, q, error)) << error;
    ASSERT_EQ(q.indices.size(), 16u);
    EXPECT_LE(q.paletteRgba.size() / 4, 4u);
    for (std::size_t i = 0; i < 16; ++i) {
        std::vector<uint8_t> got = rgbaOf(q, i);
        if (colors[i % 4][3] == 0) {
            EXPECT_EQ(got[3], 0) << i;  // transparent stays transparent
        } else {
            EXPECT_EQ(got, colors[i % 4]) << i;
        }
    }
}

TEST(Quantize, ManyColorsFitTheAskedNumber) {
    // 64 x 64 with a different color at almost every pixel.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            rgba.insert(rgba.end(), {uint8_t(x * 4), uint8_t(y * 4), uint8_t((x + y) * 2), 255});
    for (int maxColors : {2, 16, 256}) {
        SCOPED_TRACE(maxColors);
        QuantizedImage q;
        std::string error;
        ASSERT_TRUE(quantizeRgba(rgba.data(), 64, 64, maxColors, q, error)) << error;
        std::size_t entries = q.paletteRgba.size() / 4;
        EXPECT_GE(entries, 2u);
        EXPECT_LE(entries, static_cast<std::size_t>(maxColors));
        ASSERT_EQ(q.indices.size(), 64u * 64u);
        std::set<uint8_t> used(q.indices.begin(), q.indices.end());
        EXPECT_LT(*used.rbegin(), entries);
    }
}

// Above 2048 x 2048 pixels the library converts the image row by row, and loses a
// block each time it converts it again: the sanitizer build's leak check holds this
// test to giving back every block.
TEST(Quantize, AnImageAbove2048By2048) {
    constexpr uint32_t kWidth = 2049, kHeight = 2048;
    std::vector<uint8_t> rgba(std::size_t{4} * kWidth * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t *p = &rgba[4 * (std::size_t{y} * kWidth + x)];
            p[0] = static_cast<uint8_t>(x / 8);
            p[1] = static_cast<uint8_t>(y / 8);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = 255;
        }
    }
    std::size_t inUseAfterFirst = 0;
    for (int run = 0; run < 6; ++run) {
        if (run == 1) inUseAfterFirst = mallinfo2().uordblks;
        QuantizedImage q;
        std::string error;
        ASSERT_TRUE(quantizeRgba(rgba.data(), kWidth, kHeight, 256, q, error)) << error;
        EXPECT_EQ(q.indices.size(), std::size_t{kWidth} * kHeight);
        EXPECT_GT(q.paletteRgba.size() / 4, 128u);
        EXPECT_LE(q.paletteRgba.size() / 4, 256u);
    }
    // The lost blocks are freed: five more quantizations leave the heap as it was.
    EXPECT_LT(mallinfo2().uordblks, inUseAfterFirst + 64 * 1024);
}

TEST(Quantize, RefusesANumberOfColorsOutsideOneTo256) {
    std::vector<uint8_t> rgba(4 * 4, 128);
    for (int maxColors : {0, 257}) {
        QuantizedImage q;
        std::string error;
        EXPECT_FALSE(quantizeRgba(rgba.data(), 2, 2, maxColors, q, error)) << maxColors;
        EXPECT_NE(error.find("--colors"), std::string::npos) << error;
    }
}

TEST(Quantize, OneColorIsTheMeanOfTheVisiblePixels) {
    // Two visible pixels and a transparent one, whose color does not count.
    const std::vector<uint8_t> rgba = {10, 200, 0, 255, 0, 0, 0, 0, 21, 100, 255, 255};
    QuantizedImage q;
    std::string error;
    ASSERT_TRUE(quantizeRgba(rgba.data(), 3, 1, 1, q, error)) << error;
    EXPECT_EQ(q.paletteRgba, (std::vector<uint8_t>{16, 150, 128, 255}));
    EXPECT_EQ(q.indices, (std::vector<uint8_t>{0, 0, 0}));
}

TEST(Quantize, TransparentPixelsGetOneNoneEntryAndNoOpaquePixelTheNoneColor) {
    // The quantizer's entries: the None color opaque, a color, a transparent entry. Its
    // choices for the transparent pixels do not count, even one shared with opaque pixels.
    QuantizedImage q;
    q.paletteRgba = {178, 192, 220, 255, 10, 20, 30, 255, 0, 0, 0, 0};
    q.indices = {1, 2, 0, 1, 1};
    const std::vector<uint8_t> rgba = {10, 20, 30, 255, 0, 0, 0, 0, 178, 192, 220, 255, 5, 5, 5, 0, 10, 20, 30, 255};
    xpmtool::HostBitmap bitmap;
    ASSERT_TRUE(bitmap.reset(5, 1, 8));
    ASSERT_TRUE(paletteFromQuantized(q, rgba.data(), 3, bitmap));
    EXPECT_EQ(bitmap.desc().colorCount, 3u);
    EXPECT_EQ(std::vector<uint8_t>(bitmap.row(0), bitmap.row(0) + 5), (std::vector<uint8_t>{0, 1, 2, 1, 0}));
    EXPECT_EQ(bitmap.transparentEntries().count(), 1u);
    EXPECT_TRUE(bitmap.transparentEntries()[1]);
    EXPECT_TRUE(xpmtool::isNoneColor(bitmap.desc().palette[1]));
    const PaletteEntry &moved = bitmap.desc().palette[2];  // stays opaque when read back
    EXPECT_EQ(std::vector<int>({moved.red, moved.green, moved.blue}), std::vector<int>({178, 192, 221}));

    xpmtool::HostBitmap small;
    ASSERT_TRUE(small.reset(5, 1, 8));
    EXPECT_FALSE(paletteFromQuantized(q, rgba.data(), 2, small)) << "three entries do not fit in two";
}

}  // namespace
