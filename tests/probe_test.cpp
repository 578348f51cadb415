// probe_test.cpp: the header probe, the values-string scanner and fltInfo: which files
// pass, what FileInfo then holds, and that a rejected file leaves FileInfo as it was.
#include <xpmfilter/xpmfilter.h>
#include "reader/probe.h"
#include "support/file_info.h"
#include "support/test_support.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

using namespace testsupport;
using namespace xpmfilter;

namespace {

constexpr unsigned char kPattern = 0xA5;

FileInfo patternedInfo() {
    FileInfo info;
    std::memset(&info, kPattern, sizeof info);
    return info;
}

struct Accepted {
    int32_t width;
    int32_t height;
    uint32_t bitsPerPixel;
    uint32_t imageSize;
};

class Probe : public KernelTest {
protected:
    // fltInfo on a scratch file holding text; FileInfo starts as a byte pattern. The
    // handle must still be open afterwards: it is the host's.
    StatusCode info(std::string_view text, FileInfo &fileInfo) {
        std::u16string name = u16(fixture("probe.xpm", text));
        int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
        EXPECT_GT(handle, 0);
        fileInfo = patternedInfo();
        InfoRequest request;
        std::memset(&request, kPattern, sizeof request);
        request.fileHandle = handle;
        request.fileInfo = &fileInfo;
        StatusCode status = fltInfo(&request);
        EXPECT_EQ(krnClose(handle), 0) << "the probe closed the host's handle";
        return status;
    }

    void expectAccepted(std::string_view text, const Accepted &want) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        FileInfo got;
        ASSERT_EQ(info(text, got), FLT_SUCCESS);
        EXPECT_EQ(got.format, 109u);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.bitsPerPixel, want.bitsPerPixel);
        EXPECT_EQ(got.imageSize, want.imageSize);
        EXPECT_EQ(got.hostField100, 1u);
        EXPECT_EQ(got.hostField104, 0u);
        // Only those seven fields were written.
        FileInfo expected = withInfoFields(patternedInfo(), got);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
    }

    void expectRejected(std::string_view text) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        FileInfo got;
        EXPECT_EQ(info(text, got), FLT_FAILURE);
        FileInfo pattern = patternedInfo();
        EXPECT_EQ(std::memcmp(&got, &pattern, sizeof got), 0) << "FileInfo was touched";
    }
};

std::string withValues(std::string_view values) {
    return "/* XPM */\nstatic char *image[] = {\n\"" + std::string(values) + "\",\n\"a\"\n};\n";
}

TEST_F(Probe, OpeningCommentDecides) {
    const std::string values = "\n\"16 16 2 1\"\n";
    const Accepted icon{16, 16, 8, 256};
    for (const char *header : {"/* XPM */", "/*XPM*/", "/* xPm */", "/* xpm */", " \t /*\t XPM \t*/"})
        expectAccepted(header + values, icon);
    for (const char *header : {"/ * XPM */", "/* XPM * /", "\n/* XPM */", "\r/* XPM */", "/*\nXPM */", "/* XPM\n*/",
                               "/* XPM2 */", "/* XPM2\n", "/* XP M */", "/* XP */", "/* XPMX */", "/** XPM */",
                               "// XPM", "XPM */", "/* XPM *", "/* XPM /"})
        expectRejected(header + values);
}

TEST_F(Probe, NumbersGiveSizeAndDepth) {
    struct Case {
        const char *values;
        Accepted want;
    };
    const Case cases[] = {
        {"16 16 2 1", {16, 16, 8, 256}},
        {"3 2 300 2", {3, 2, 16, 16}},
        {"5 3 65536 2", {5, 3, 24, 48}},
        {"1 1 4294967295 2", {1, 1, 32, 4}},
        {"7 1 1 1", {7, 1, 8, 8}},
        // The depth limits.
        {"1 1 256 1", {1, 1, 8, 4}},
        {"1 1 257 2", {1, 1, 16, 4}},
        {"1 1 65535 2", {1, 1, 16, 4}},
        {"1 1 65536 2", {1, 1, 24, 4}},
        {"1 1 2147483646 2", {1, 1, 24, 4}},
        {"1 1 2147483647 2", {1, 1, 32, 4}},
        // Numbers the probe does not test, and text it ignores.
        {"16 16 2 -1", {16, 16, 8, 256}},
        {"0 0 2 1", {0, 0, 8, 0}},
        {"16 16 2 99999999999", {16, 16, 8, 256}},
        {"1 1 -1 1", {1, 1, 32, 4}},           // a negative count wraps around
        {"1 1 99999999999 1", {1, 1, 32, 4}},  // and a huge one saturates
        {"  4\t3 2 1 and more /* text \xFF", {4, 3, 8, 12}},
        // imageSize wraps around on 32 bits.
        {"-5 2 2 1", {-5, 2, 8, 1073741816}},
        {"99999999999 1 2 1", {INT32_MAX, 1, 8, 0}},
        {"-1 -1 -1 1", {-1, -1, 32, 3758096388u}},
        {"134217728 1 4294967295 1", {134217728, 1, 32, 0}},
        {"100000 100000 65536 1", {100000, 100000, 24, 4230196224u}},
        {"16 -1 2 1", {16, -1, 8, 4294967280u}},
    };
    for (const Case &c : cases) expectAccepted(withValues(c.values), c.want);
}

TEST_F(Probe, UnusableValuesStringsAreRejected) {
    for (const char *values : {"", "   ", "16 16", "16 16 2", "16", "abc 16 16 2 1", "16 16 0 1", "16 16 2 0",
                               "16 16 -0 1", "16 x 2 1", "4 /*x*/ 3 2 1"})
        expectRejected(withValues(values));
}

TEST_F(Probe, ValuesStringHoldsAtMostEightyCharacters) {
    std::string eighty = "2 3 2 1";
    eighty.resize(80, ' ');
    expectAccepted("/* XPM */\n\"" + eighty + "\"\n", {2, 3, 8, 12});
    std::string filled = "2 3 2 1 ";
    filled.resize(80, '\xFF');  // byte 255 is collected like any other
    expectAccepted("/* XPM */\n\"" + filled + "\"\n", {2, 3, 8, 12});
    expectRejected("/* XPM */\n\"" + eighty + " \"\n");
    expectRejected("/* XPM */\n\"" + eighty + "x\"\n");
    expectRejected("/* XPM */\n\"" + eighty);  // the file ends where the quote should be
}

TEST_F(Probe, FindsTheValuesStringPastCommentsAndOtherText) {
    const Accepted want{4, 3, 8, 12};
    for (const char *text : {
             "/* XPM */\n/* a \"quoted\" note */\nstatic char *x[] = {\n\"4 3 2 1\",\n",
             "/* XPM */\n/* \" */ \"4 3 2 1\"", "/* XPM */\"4 3 2 1\"",
             "/* XPM */ static /**/ char *x[] /*\"*/ = {\"4 3 2 1\"",
             "/* XPM */\n\"4 3 2 1\"",  // the file ends right behind the closing quote
         })
        expectAccepted(text, want);
    // Only the first quoted string counts.
    expectRejected("/* XPM */\n\"a\"\n\"4 3 2 1\"\n");
    // No complete quoted string at all.
    for (const char *text : {"/* XPM */\n", "/* XPM */\nstatic char *x[] = {\n", "/* XPM */\n\"4 3 2 1",
                             "/* XPM */\n/* \"4 3 2 1\" */\n", "/* XPM */\n/* open comment \"4 3 2 1\""})
        expectRejected(text);
}

TEST_F(Probe, FilesShorterThanTheirHeaderAreRejected) {
    // Every proper prefix of a good file, up to its closing quote, and every file of
    // one byte or of a slash and one more byte.
    const std::string good = "/* XPM */\n\"1 1 1 1\"";
    for (std::size_t n = 0; n < good.size(); ++n) expectRejected(good.substr(0, n));
    for (int b = 0; b < 256; ++b) {
        expectRejected(std::string(1, static_cast<char>(b)));
        expectRejected(std::string("/") + static_cast<char>(b));
    }
}

TEST_F(Probe, LeavesTheHandleBehindTheValuesString) {
    const std::string text = "/* XPM */\n\"2 2 2 1\"REST";
    std::u16string name = u16(fixture("position.xpm", text));
    int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    ASSERT_GT(handle, 0);
    unsigned char skip;
    krnRead(handle, &skip, 1);  // the probe seeks to the start on its own
    XpmValues values;
    EXPECT_TRUE(xpmProbe(handle, &values));
    EXPECT_EQ(values.width, 2);
    EXPECT_EQ(values.height, 2);
    EXPECT_EQ(values.numColors, 2u);
    EXPECT_EQ(values.charsPerPixel, 1);
    EXPECT_EQ(values.bitsPerPixel, 8);
    EXPECT_EQ(krnSeek(handle, 0, 1), static_cast<int32_t>(text.find("REST")));
    EXPECT_EQ(krnClose(handle), 0);
}

TEST_F(Probe, ZeroHandleIsRejected) {
    FileInfo fileInfo = patternedInfo();
    EXPECT_EQ(infoOnHandle(0, fileInfo), FLT_FAILURE);
    FileInfo pattern = patternedInfo();
    EXPECT_EQ(std::memcmp(&fileInfo, &pattern, sizeof fileInfo), 0);
    EXPECT_EQ(fltInfo(nullptr), FLT_INVALID_PARAMETER);
}

// The scanner reads like "%d%d%lu%d" on a 32-bit host: out-of-range numbers saturate,
// and a negative count wraps around; fields behind the first misfit keep their values.
TEST(ScanValues, ReadsLikeTheFormattedInputOfA32BitHost) {
    constexpr int32_t W = 111, H = 222, C = 444;
    constexpr uint32_t N = 333;
    struct Case {
        const char *text;
        int32_t width, height;
        uint32_t numColors;
        int32_t charsPerPixel;
    };
    const Case cases[] = {
        {"16 16 2 1", 16, 16, 2, 1},
        {"", W, H, N, C},
        {"   ", W, H, N, C},
        {"abc", W, H, N, C},
        {"16", 16, H, N, C},
        {"16 16", 16, 16, N, C},
        {"16 16 2", 16, 16, 2, C},
        {"1 x 2 3", 1, H, N, C},
        {"12abc", 12, H, N, C},
        {"0x10 2 3 4", 0, H, N, C},
        {"7- 2 3 4", 7, H, N, C},
        {"1 2 +-3 4", 1, 2, N, C},
        {" \t-3\n+4\v5\f-1 trailing 9", -3, 4, 5, -1},
        {"1 2 3 4 5", 1, 2, 3, 4},
        {"007 08 09 010", 7, 8, 9, 10},
        {"16 16 2 -1", 16, 16, 2, -1},
        {"2147483647 -2147483648 4294967295 1", INT32_MAX, INT32_MIN, UINT32_MAX, 1},
        {"2147483648 -2147483649 4294967296 99999999999999999999", INT32_MAX, INT32_MIN, UINT32_MAX, INT32_MAX},
        {"1 1 -1 1", 1, 1, UINT32_MAX, 1},
        {"1 1 -4294967295 1", 1, 1, 1, 1},
        {"1 1 -4294967296 1", 1, 1, UINT32_MAX, 1},
        {"1 1 +7 -99999999999", 1, 1, 7, INT32_MIN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        int32_t width = W, height = H, charsPerPixel = C;
        uint32_t numColors = N;
        xpmScanValues(c.text, &width, &height, &numColors, &charsPerPixel);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(numColors, c.numColors);
        EXPECT_EQ(charsPerPixel, c.charsPerPixel);
#ifndef _WIN32
        if (sizeof(long) == 4) {
            // On a 32-bit build the C library itself is the oracle. Not the Windows C
            // runtime, as the tests meet it under Wine: it reads -4294967296 as 1 (the
            // largest value, negated), where glibc's gives the largest value.
            int w = W, h = H, cpp = C;
            unsigned long n = N;
            std::sscanf(c.text, "%d%d%lu%d", &w, &h, &n, &cpp);
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, height);
            EXPECT_EQ(n, numColors);
            EXPECT_EQ(cpp, charsPerPixel);
        }
#endif
    }
}

}  // namespace
