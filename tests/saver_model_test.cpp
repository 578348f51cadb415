// saver_model_test.cpp: fltSave on random bitmaps of every depth, color count, shape and
// row order against the file written out piece by piece from the format's own printf
// directives (None entries among them), with the rows fetched in the walk's order
// and one write per piece.
#include <xpmfilter/xpmfilter.h>
#include "kernel/krn_testing.h"
#include "support/save_host.h"
#include "support/test_support.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

const char kAlphabet[] = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

struct Expected {
    std::vector<std::string> pieces;  // one krnWrite each
    std::vector<int32_t> rowsFetched;
    std::string text() const {
        std::string t;
        for (const std::string &p : pieces) t += p;
        return t;
    }
};

// The file as the saver writes it, for a bitmap saved under a name whose array name is
// "out".
Expected modelSave(const FakeHost &h) {
    const BitmapDesc &b = h.bitmap;
    const bool palette = b.bitsPerPixel == 8;
    const uint32_t n = palette ? b.colorCount : 256;
    const int cpp = palette && n <= 64 ? 1 : 2;
    const uint32_t bytesPerPixel = palette ? 1 : static_cast<uint32_t>(b.bitsPerPixel) / 8;
    const unsigned long headerColors = palette ? n : b.bitsPerPixel == 32 ? 4294967295ul : (1ul << b.bitsPerPixel) - 1;
    Expected e;
    e.pieces = {
        "/* XPM */\n", format("static char *%s[] = {\n", "out"), "/* width height num_colors chars_per_pixel */\n",
        format("\"   %3d   %3d   %lu            %1d\",\n", static_cast<int>(b.width), b.height, headerColors, cpp),
        "/* colors */\n"};
    std::vector<std::string> codes;
    for (uint32_t k = 0; k < n; ++k)
        codes.push_back(cpp == 1 ? std::string(1, kAlphabet[k]) : std::string{kAlphabet[k / 64], kAlphabet[k % 64]});
    for (uint32_t k = 0; k < n; ++k) {
        const PaletteEntry &p = b.palette[k];
        const unsigned red = palette ? p.red : k, green = palette ? p.green : k, blue = palette ? p.blue : k;
        // Each 16-bit component is the 8-bit value times 257; the None color is None.
        const std::string value = palette && red == 178 && green == 192 && blue == 220
                                      ? "None"
                                      : format("#%04x%04x%04x", red * 257, green * 257, blue * 257);
        e.pieces.push_back(format("\"%s c %s\",\n", codes[k].c_str(), value.c_str()));
    }
    e.pieces.push_back("/* pixels */\n");
    const bool upward = b.rowOrder == 1;
    for (int32_t i = 0; i < b.height; ++i) {
        const int32_t row = upward ? i : b.height - 1 - i;
        e.rowsFetched.push_back(row);
        e.pieces.push_back("\"");
        const uint8_t *pixel = h.pixels.data() + static_cast<std::size_t>(row) * h.rowBytes();
        for (uint32_t x = 0; x < b.width; ++x) {
            std::string text;
            for (uint32_t k = 0; k < bytesPerPixel; ++k, ++pixel) text += codes[*pixel % n];
            e.pieces.push_back(text);
        }
        if (i != b.height - 1) e.pieces.push_back("\",\n");
    }
    e.pieces.push_back("\"\n};\n");
    return e;
}

std::vector<int32_t> rowsFetched(const FakeHost &h) {
    std::vector<int32_t> rows;
    for (const std::string &call : h.calls) {
        std::size_t at = call.find(" row=");
        if (call.rfind("get ", 0) == 0 && at != std::string::npos) rows.push_back(std::stoi(call.substr(at + 5)));
    }
    return rows;
}

class SaverModel : public KernelTest {};

TEST_F(SaverModel, RandomBitmapsAreWrittenPieceByPiece) {
    std::mt19937 rng(20261222);
    auto pick = [&rng](uint32_t n) { return rng() % n; };
    const int32_t depths[] = {8, 8, 8, 16, 24, 32};
    // Color counts around the one- and two-character bounds, and any other.
    const uint32_t counts[] = {1, 2, 3, 63, 64, 65, 66, 127, 128, 129, 255, 256};
    const uint32_t rowOrders[] = {0, 1, 2, 0xFFFFFFFF};
    for (int n = 0; n < 400; ++n) {
        const int32_t depth = depths[pick(6)];
        const uint32_t width = pick(6);
        const int32_t height = static_cast<int32_t>(pick(6)) - 1;
        uint32_t colors = pick(2) ? counts[pick(12)] : 1 + pick(256);
        if (pick(20) == 0 && (width == 0 || height <= 0)) colors = 0;  // nothing to name
        FakeHost h(depth, width, height, colors);
        h.bitmap.rowOrder = rowOrders[pick(4)];
        for (uint32_t k = 0; k < 256; ++k)
            h.bitmap.palette[k] = PaletteEntry{static_cast<uint8_t>(pick(256)), static_cast<uint8_t>(pick(256)),
                                               static_cast<uint8_t>(pick(256)), static_cast<uint8_t>(pick(256))};
        // Now and then an entry of the None color, whatever its fourth byte.
        if (colors > 0 && pick(4) == 0)
            h.bitmap.palette[pick(colors)] = PaletteEntry{220, 192, 178, static_cast<uint8_t>(pick(256))};
        // Pixel bytes of every value, those at or above the color count included.
        for (uint8_t &byte : h.pixels) byte = static_cast<uint8_t>(pick(256));
        const Expected want = modelSave(h);
        SCOPED_TRACE(format("bitmap %d: %d bits, %u x %d, %u colors, rowOrder %u", n, depth, width, height, colors,
                            h.bitmap.rowOrder));

        krnTestReset();
        if (height < 0) {  // the values line would print it as negative: refused
            EXPECT_EQ(h.save(), FLT_UNSUPPORTED_FORMAT);
            EXPECT_TRUE(h.calls.empty());
            continue;
        }
        ASSERT_EQ(h.save(), FLT_SUCCESS);
        ASSERT_EQ(h.file(), want.text());
        EXPECT_EQ(rowsFetched(h), want.rowsFetched);
        EXPECT_EQ(krnTestCallCount(KRN_OP_WRITE), static_cast<int64_t>(want.pieces.size())) << "one write per piece";
        EXPECT_EQ(h.endCalls(), 1);
    }
}

}  // namespace
