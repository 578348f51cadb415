// round_trip_test.cpp: images of every depth and shape saved by fltSave and loaded back
// by fltLoad give the same pixel bytes, and palette images the same palette.
#include "support/load_capture.h"
#include "support/save_host.h"
#include "support/test_support.h"

#include <random>

using namespace testsupport;

namespace {

class RoundTrip : public KernelTest {};

// Saves host's bitmap, loads the file back and compares it row by row (the file, and so
// the load, holds the top row first).
void expectRoundTrip(FakeHost &host) {
    const BitmapDesc &b = host.bitmap;
    ASSERT_EQ(host.save(scratchPath("trip.xpm")), FLT_SUCCESS);
    LoadCapture c;
    c.rowBytes = host.rowBytes();
    ASSERT_EQ(loadInto(host.path, c), FLT_SUCCESS);
    ASSERT_EQ(c.rows.size(), static_cast<std::size_t>(b.height));
    for (int32_t y = 0; y < b.height; ++y) {
        int32_t row = b.rowOrder == 1 ? y : b.height - 1 - y;
        std::vector<uint8_t> saved(host.pixels.begin() + row * host.rowBytes(),
                                   host.pixels.begin() + (row + 1) * host.rowBytes());
        ASSERT_EQ(c.rows[y], saved) << "row " << y;
    }
    if (b.bitsPerPixel == 8) {
        ASSERT_EQ(c.bitmap.colorCount, b.colorCount);
        for (uint32_t k = 0; k < b.colorCount; ++k) {
            const PaletteEntry &want = b.palette[k], &got = c.bitmap.palette[k];
            EXPECT_EQ(got.red, want.red) << "entry " << k;
            EXPECT_EQ(got.green, want.green) << "entry " << k;
            EXPECT_EQ(got.blue, want.blue) << "entry " << k;
            EXPECT_EQ(got.reserved, 0) << "entry " << k;
        }
    } else {
        EXPECT_EQ(c.bitmap.paletteRef, 0u);
        EXPECT_EQ(c.bitmap.colorCount, LoadCapture::kUntouched);
    }
}

TEST_F(RoundTrip, EveryDepthAndShape) {
    std::mt19937 random(20261222);
    const uint32_t widths[] = {0, 1, 2, 7, 64};
    const int32_t heights[] = {0, 1, 3};
    struct Depth {
        int32_t bitsPerPixel;
        uint32_t colors;
    } depths[] = {{8, 1}, {8, 2}, {8, 64}, {8, 65}, {8, 256}, {16, 0}, {24, 0}, {32, 0}};
    for (const Depth &d : depths)
        for (uint32_t w : widths)
            for (int32_t h : heights) {
                SCOPED_TRACE(format("%d bits, %u colors, %ux%d", d.bitsPerPixel, d.colors, w, h));
                FakeHost host(d.bitsPerPixel, w, h, d.colors);
                for (uint32_t k = 0; k < 256; ++k)
                    host.bitmap.palette[k] =
                        PaletteEntry{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                     static_cast<uint8_t>(random()), 0x77};
                for (uint8_t &byte : host.pixels)
                    byte = static_cast<uint8_t>(d.bitsPerPixel == 8 ? random() % d.colors : random());
                expectRoundTrip(host);
            }
}

TEST_F(RoundTrip, BottomUpBitmapsAndEveryByteValue) {
    // Every byte value in every position of a pixel, in a bitmap stored bottom row first.
    for (int32_t bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        FakeHost host(bits, 256, 2);
        host.bitmap.rowOrder = 0;
        for (std::size_t i = 0; i < host.pixels.size(); ++i)
            host.pixels[i] = static_cast<uint8_t>(i / static_cast<std::size_t>(bits / 8) + i % 3);
        expectRoundTrip(host);
    }
    FakeHost palette(8, 256, 2, 256);
    palette.bitmap.rowOrder = 0;
    for (std::size_t i = 0; i < palette.pixels.size(); ++i) palette.pixels[i] = static_cast<uint8_t>(i * 7);
    expectRoundTrip(palette);
}

}  // namespace
