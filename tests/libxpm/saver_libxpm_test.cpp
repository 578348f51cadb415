// saver_libxpm_test.cpp: libXpm, an independent reader, reads the palette images that
// fltSave writes with the same colors and the same pixel map.
#include "support/save_host.h"
#include "support/test_support.h"

#include <X11/xpm.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace testsupport;

namespace {

// Saves generated palette images through a fake host and reads the files back with libXpm, so
// writer and reader share no code. Each case fills the bitmap with a fixed byte pattern, saves it,
// then checks size, code length, colors and pixels in turn. The counts are asserted before the
// loops that index by them.
class SaverAgainstLibXpm : public KernelTest {};

TEST_F(SaverAgainstLibXpm, ReadsOurPaletteImages) {
    struct Case {
        uint32_t colors;
        uint32_t width;
        int32_t height;
        uint32_t rowOrder;
    };
    // The color counts include both ends, 1 and 256, and both sides of the step from one to two
    // characters per pixel, 64 and 65. Both row orders occur.
    for (Case c : {Case{1, 3, 2, 1}, Case{2, 5, 4, 0}, Case{40, 17, 9, 1}, Case{64, 64, 3, 1}, Case{65, 10, 7, 1},
                   Case{200, 31, 6, 0}, Case{256, 33, 5, 1}}) {
        SCOPED_TRACE(format("%u colors, %ux%d, rowOrder %u", c.colors, c.width, c.height, c.rowOrder));
        FakeHost host(8, c.width, c.height, c.colors);
        host.bitmap.rowOrder = c.rowOrder;
        // Bytes of every value, so bytes of n and more (which wrap) occur too.
        for (std::size_t i = 0; i < host.pixels.size(); ++i) host.pixels[i] = static_cast<uint8_t>(i * 31 + i / 7 + 3);
        ASSERT_EQ(host.save(scratchPath("oracle.xpm")), FLT_SUCCESS);

        XpmImage image;
        std::memset(&image, 0, sizeof image);
        ASSERT_EQ(XpmReadFileToXpmImage(host.path.c_str(), &image, nullptr), XpmSuccess);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, static_cast<unsigned>(c.height));
        EXPECT_EQ(image.cpp, c.colors <= 64 ? 1u : 2u);
        ASSERT_EQ(image.ncolors, c.colors);
        for (uint32_t k = 0; k < c.colors; ++k) {
            const char *spec = image.colorTable[k].c_color;
            ASSERT_NE(spec, nullptr) << "color " << k;
            unsigned red = 0, green = 0, blue = 0;
            // Each component must have its own four hex digits; a shorter form such as #RRGGBB
            // would not fill all three numbers.
            ASSERT_EQ(std::sscanf(spec, "#%4x%4x%4x", &red, &green, &blue), 3) << spec;
            const PaletteEntry &entry = host.bitmap.palette[k];
            // Multiplying by 257 repeats a byte in both halves of 16 bits: 0x80 becomes 0x8080,
            // and 255 becomes 65535.
            EXPECT_EQ(red, entry.red * 257u) << "color " << k;
            EXPECT_EQ(green, entry.green * 257u) << "color " << k;
            EXPECT_EQ(blue, entry.blue * 257u) << "color " << k;
        }
        for (int32_t y = 0; y < c.height; ++y) {
            // The file holds the top row first.
            int32_t bitmapRow = c.rowOrder == 1 ? y : c.height - 1 - y;
            for (uint32_t x = 0; x < c.width; ++x) {
                uint8_t byte = host.pixels[bitmapRow * c.width + x];
                // A byte beyond the palette wraps around: with 40 colors, byte 45 must be written
                // as color 5.
                ASSERT_EQ(image.data[y * c.width + x], byte % c.colors) << "pixel " << x << "," << y;
            }
        }
        XpmFreeXpmImage(&image);
    }
}

}  // namespace
