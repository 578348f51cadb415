// host_guide_test.cpp: what the guide for the authors of hosts tells them that no other
// table shows: the kernel blocks a load holds at once, a failed read that the
// contract's reading passes over, the probe's answer for negative sizes, and the depth a
// load reports when it refuses the values string.
#include "support/file_info.h"
#include "support/load_capture.h"
#include "support/read_options.h"
#include "support/test_support.h"

#include <string>
#include <vector>

using namespace testsupport;

namespace {

class HostGuide : public KernelTest {};

// The blocks the load held while it delivered its first row, and the status.
struct BlocksAtRow {
    StatusCode status = 0;
    int64_t held = -1;
};
int64_t g_heldAtRow = -1;
int32_t FLT_CALL noteBlocks(uint32_t, BitmapDesc *, const uint8_t *, uint32_t, int32_t rowIndex, uint32_t, uint32_t) {
    if (rowIndex == 0) g_heldAtRow = krnTestLiveBlocks();
    return FLT_SUCCESS;
}
BlocksAtRow loadNotingBlocks(const std::string &path, XpmReadOptions *options) {
    std::u16string name = u16(path);
    BitmapDesc bitmap{};
    LoadRequest request{};
    request.fileName = name.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = noteBlocks;
    g_heldAtRow = -1;
    const int64_t before = krnTestLiveBlocks();
    BlocksAtRow out;
    out.status = options != nullptr ? fltLoadWith(&request, options) : fltLoad(&request);
    out.held = g_heldAtRow - before;
    return out;
}

// A load of a palette image holds three blocks (row, color entries, palette); X11
// reading of a file with a color it does not know holds a fourth, the set of unknown
// specifications.
TEST_F(HostGuide, BlocksHeldByALoad) {
    const std::string known = fixture("known.xpm", xpmText("2 1 2 1", {"a c red", "b c #00FF00", "ab"}));
    const std::string unknown = fixture("unknown.xpm", xpmText("2 1 2 1", {"a c red", "b c bogus", "ab"}));
    XpmReadOptions x11 = readOptions(FLT_READ_X11);
    EXPECT_EQ(loadNotingBlocks(known, nullptr).held, 3);
    EXPECT_EQ(loadNotingBlocks(unknown, nullptr).held, 3);
    const BlocksAtRow withX11 = loadNotingBlocks(unknown, &x11);
    EXPECT_EQ(withX11.status, FLT_SUCCESS);
    EXPECT_EQ(withX11.held, 4);
}

// In the contract's reading a read that fails is no end of the file: the next read goes
// on behind the byte it missed. One failed read between two rows (where the loader looks
// for the comma that ends a row) is passed over and every row arrives; the same read
// failing for good is a file cut there, and the load fails.
TEST_F(HostGuide, AFailedReadIsPassedOver) {
    const std::string text = xpmText("2 2 2 1", {"a c red", "b c blue", "ab", "ba"});
    const std::string path = fixture("reads.xpm", text);
    const std::size_t comma = text.find("\"ab\"") + 4;
    ASSERT_EQ(text[comma], ',');
    const auto readNumber = static_cast<int64_t>(comma + 1);  // reads count from 1
    auto load = [&](bool forGood) {
        LoadCapture c;
        c.rowBytes = 2;
        krnTestReset();
        forGood ? krnTestFailFrom(KRN_OP_READ, readNumber) : krnTestFailNth(KRN_OP_READ, readNumber);
        loadInto(path, c);
        krnTestReset();
        return c;
    };
    const LoadCapture once = load(false);
    EXPECT_EQ(once.status, FLT_SUCCESS);
    EXPECT_EQ(once.rows, (std::vector<std::vector<uint8_t>>{{0, 1}, {1, 0}}));
    EXPECT_EQ(load(true).status, FLT_CORRUPT_DATA);
}

// The probe of the contract takes negative numbers: 1, the numbers as they stand and an
// image size that wraps in 32 bits. The load refuses every one of them.
TEST_F(HostGuide, TheProbeTakesNegativeSizes) {
    struct Case {
        const char *values;
        int32_t width, height;
        uint32_t imageSize;
    };
    for (const Case &k :
         {Case{"-4 2 1 1", -4, 2, 1073741816u}, Case{"4 -2 1 1", 4, -2, 4294967288u}, Case{"8 8 2 -1", 8, 8, 64u}}) {
        SCOPED_TRACE(k.values);
        const std::string path = fixture("negative.xpm", xpmText(k.values, {"a c red", "b c blue", "aaaa"}));
        FileInfo info{};
        const int32_t handle = openFile(path, KRN_OPEN_READ);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(infoOnHandle(handle, info), FLT_SUCCESS);
        EXPECT_EQ(krnClose(handle), 0);
        EXPECT_EQ(info.width, k.width);
        EXPECT_EQ(info.height, k.height);
        EXPECT_EQ(info.imageSize, k.imageSize);
        LoadCapture c;
        EXPECT_EQ(loadInto(path, c), FLT_UNSUPPORTED_FORMAT);
        EXPECT_TRUE(c.rows.empty());
    }
}

// A load refused for its characters per pixel, or for 0 colors, reports no depth.
TEST_F(HostGuide, ARefusedValuesStringReportsDepthZero) {
    for (const char *values : {"2 1 2 -1", "2 1 2 0", "2 1 0 1"}) {
        SCOPED_TRACE(values);
        const std::string path = fixture("depth.xpm", xpmText(values, {"a c red", "b c blue", "ab"}));
        XpmReadOptions options = readOptions(0);
        LoadCapture c;
        EXPECT_EQ(loadInto(path, c, &options), FLT_UNSUPPORTED_FORMAT);
        EXPECT_EQ(options.bitsPerPixel, 0u);
    }
}

}  // namespace
