// saver_test.cpp: fltSave's output to the byte for palette and direct-color images, the
// row callbacks' order, arguments and failures, the array name and failed writes.
#include <xpmfilter/xpmfilter.h>
#include "writer/saver.h"
#include "support/file_info.h"
#include "support/nothrow_heap.h"
#include "support/save_host.h"
#include "support/test_support.h"

#include <cstring>
#include <string>
#include <vector>

using namespace testsupport;
using namespace xpmfilter;

namespace {

// The %d takes the image's bits per pixel, so the tests pass this string through format() before
// comparing it; another percent sign here would be read as a directive too. A=a1 is the row
// parameter before beginGetRows has changed it.
const std::string kBeginCall = "begin bitmap=1 bpp=%d A=a1 buffer=null count=1 B=b0 C=c1";
// Expects one row per call. A is a2 here and in kEndCall, not the a1 of kBeginCall: the calls
// after beginGetRows must carry the value it left behind.
std::string getCall(int32_t row) {
    return format("get bitmap=1 ctx=c0 buffer=1 row=%d count=1 A=a2 B=b0 C=c1 extra=e0", row);
}
// The open=1 expects the output file to be still open while endGetRows runs, so the rows are ended
// before the file is closed.
const std::string kEndCall = "end bitmap=1 ctx=c0 A=a2 buffer=1 extra=e0 open=1";

// The file's text from the start of the colors section to its end.
std::string afterHeader(const std::string &text) {
    // The marker stays in the result. A text without it gives an empty string, so a file that
    // stopped early fails the comparison instead of making substr throw.
    std::size_t at = text.find("/* colors */\n");
    return at == std::string::npos ? std::string() : text.substr(at);
}

std::string valuesLine(const std::string &text) {
    std::size_t start = text.find("chars_per_pixel */\n");
    if (start == std::string::npos) return {};
    // Skips the 19 characters of the marker: 15 for the name, 3 for the space and the comment's
    // end, 1 for the line feed.
    start += 19;
    // The length counts the line feed, so the expected lines end in one. With no line feed left,
    // npos + 1 is 0 and the subtraction wraps to a huge unsigned count, which substr cuts to the
    // rest of the text.
    return text.substr(start, text.find('\n', start) + 1 - start);
}

// The first row line: everything between "/* pixels */\n" and the next line feed.
std::string pixelLines(const std::string &text) {
    std::size_t at = text.find("/* pixels */\n");
    // Drops the 13 characters of the marker with its line feed and runs on to the end of the text,
    // so the tests compare the rows together with the closing brace.
    return at == std::string::npos ? std::string() : text.substr(at + 13);
}

class Saver : public KernelTest {};

TEST_F(Saver, TwoColorImageToTheByte) {
    FakeHost host(8, 3, 2, 2);
    // The entry holds blue, green, red, while a color line puts red first and doubles the bytes:
    // 0x10, 0x20, 0x30 become 3030 2020 1010. The fourth byte of 9 in the next entry leaves no
    // trace in the file.
    host.bitmap.palette[0] = PaletteEntry{0x10, 0x20, 0x30, 0};
    host.bitmap.palette[1] = PaletteEntry{0, 128, 255, 9};
    host.setRow(0, {0, 1, 5});  // 5 wraps to color 1
    host.setRow(1, {1, 1, 0});
    ASSERT_EQ(host.save(scratchPath("two.xpm")), FLT_SUCCESS);
    EXPECT_EQ(host.file(),
              "/* XPM */\n"
              "static char *two[] = {\n"
              "/* width height num_colors chars_per_pixel */\n"
              "\"     3     2   2            1\",\n"
              "/* colors */\n"
              "\". c #303020201010\",\n"
              "\"# c #ffff80800000\",\n"
              "/* pixels */\n"
              "\".##\",\n"
              "\"##.\"\n"
              "};\n");
    EXPECT_EQ(host.calls, (std::vector<std::string>{format(kBeginCall.c_str(), 8), getCall(0), getCall(1), kEndCall}));
    EXPECT_EQ(host.storedParamA, 0xA2u);
}

// Each component is its 8-bit value times 257, and an entry of the None color, whatever
// its fourth byte, is written as None, with one character per pixel and with two.
TEST_F(Saver, ColorLinesCarryExactComponentsAndNone) {
    struct Case {
        PaletteEntry entry;  // blue, green, red, unused
        const char *value;
    };
    // The last three cases move one component of the None color by one, blue to 221, green to 193,
    // red to 179, and are written as plain colors: None needs an exact match of the three
    // components.
    const Case cases[] = {
        {{255, 255, 255, 0}, "#ffffffffffff"}, {{0, 0, 0, 0}, "#000000000000"},
        {{128, 16, 231, 0}, "#e7e710108080"},  {{254, 254, 254, 0}, "#fefefefefefe"},
        {{220, 192, 178, 0}, "None"},          {{220, 192, 178, 0xFF}, "None"},
        {{221, 192, 178, 0}, "#b2b2c0c0dddd"}, {{220, 193, 178, 0}, "#b2b2c1c1dcdc"},
        {{220, 192, 179, 0}, "#b3b3c0c0dcdc"},
    };
    // 9 is the number of cases, the smallest palette that holds them with one-character codes. 65
    // is the first count past the 64 characters of the alphabet, where codes grow to two.
    for (uint32_t colors : {9u, 65u}) {
        SCOPED_TRACE(format("%u colors", colors));
        FakeHost host(8, 1, 1, colors);
        for (std::size_t k = 0; k < std::size(cases); ++k) host.bitmap.palette[k] = cases[k].entry;
        ASSERT_EQ(host.save(), FLT_SUCCESS);
        const std::string text = host.file();
        const std::string alphabet = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            // With two characters a code is k / 64 followed by k % 64 in the alphabet. The cases
            // stay below 64, so the first character is the period.
            const std::string code = colors <= 64 ? std::string(1, alphabet[k]) : std::string{'.', alphabet[k]};
            EXPECT_NE(text.find("\n\"" + code + " c " + cases[k].value + "\",\n"), std::string::npos) << cases[k].value;
        }
    }
}

TEST_F(Saver, OneColorOneRowImageToTheByte) {
    FakeHost host(8, 2, 1, 1);
    host.bitmap.palette[0] = PaletteEntry{0xff, 0x00, 0xab, 0};
    // With a single color, index 3 wraps to 0 as well (3 mod 1), so both pixels are periods. The
    // only row is also the last, and therefore has no comma.
    host.setRow(0, {0, 3});
    ASSERT_EQ(host.save(scratchPath("one")), FLT_SUCCESS);
    EXPECT_EQ(host.file(),
              "/* XPM */\n"
              "static char *one[] = {\n"
              "/* width height num_colors chars_per_pixel */\n"
              "\"     2     1   1            1\",\n"
              "/* colors */\n"
              "\". c #abab0000ffff\",\n"
              "/* pixels */\n"
              "\"..\"\n"
              "};\n");
}

TEST_F(Saver, SixtyFourColorsTakeOneCharacterEach) {
    // The palette is left as FakeHost fills it. The expected lines of the unset colors fit blue =
    // k, green = 255 - k, red = k xor 0x5A: color 63 gives 3f, c0 and 65, written 6565 c0c0 3f3f.
    FakeHost host(8, 64, 2, 64);
    std::vector<uint8_t> row(64);
    for (int i = 0; i < 64; ++i) row[i] = static_cast<uint8_t>(i);
    host.setRow(0, row);
    for (int i = 0; i < 64; ++i) row[i] = static_cast<uint8_t>(64 + i);  // wraps to i
    host.setRow(1, row);
    ASSERT_EQ(host.save(), FLT_SUCCESS);
    std::string text = host.file();
    EXPECT_EQ(valuesLine(text), "\"    64     2   64            1\",\n");
    const std::string alphabet = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    EXPECT_NE(text.find("\"a c #5858fdfd0202\",\n"), std::string::npos);  // color 2
    EXPECT_NE(text.find("\"9 c #6565c0c03f3f\",\n"), std::string::npos);  // color 63
    EXPECT_EQ(pixelLines(text), "\"" + alphabet + "\",\n\"" + alphabet + "\"\n};\n");
}

TEST_F(Saver, SixtyFiveColorsTakeTwoCharacters) {
    FakeHost host(8, 4, 1, 65);
    host.bitmap.palette[64] = PaletteEntry{0x01, 0x02, 0x03, 0};
    // The codes are k / 64 and k % 64: 0 gives two periods, 63 gives .9, 64 gives #. as the first
    // code with a new leading character, and 200, wrapped to 5, gives .d.
    host.setRow(0, {0, 63, 64, 200});  // 200 mod 65 is 5
    ASSERT_EQ(host.save(), FLT_SUCCESS);
    std::string text = host.file();
    EXPECT_EQ(valuesLine(text), "\"     4     1   65            2\",\n");
    EXPECT_NE(text.find("/* colors */\n\".. c #5a5affff0000\",\n\".# c #"), std::string::npos);
    EXPECT_NE(text.find("\"#. c #030302020101\",\n/* pixels */\n"), std::string::npos);
    EXPECT_EQ(pixelLines(text), "\"...9#..d\"\n};\n");
}

TEST_F(Saver, TwoHundredFiftySixColors) {
    FakeHost host(8, 4, 1, 256);
    // 255 is 3 * 64 + 63 and so b9, 128 is a., 64 is #. and 1 is .# in the row. 256 colors is the
    // largest palette accepted; RefusedImagesCreateNoFile has 257 turned down.
    host.setRow(0, {255, 128, 64, 1});
    ASSERT_EQ(host.save(), FLT_SUCCESS);
    std::string text = host.file();
    EXPECT_EQ(valuesLine(text), "\"     4     1   256            2\",\n");
    EXPECT_NE(text.find("\"b9 c #a5a50000ffff\",\n/* pixels */\n"), std::string::npos);
    EXPECT_EQ(pixelLines(text), "\"b9a.#..#\"\n};\n");
}

TEST_F(Saver, ValuesLines) {
    struct Case {
        int32_t bitsPerPixel;
        uint32_t width;
        int32_t height;
        uint32_t colorCount;
        const char *line;
    };
    // Width and height follow three spaces and are padded to three characters, so 32 has four
    // spaces before it and 12345 just three. The color count follows three spaces unpadded. At 24
    // bits it is 2^24 - 1 although the bitmap's own count is 0. The last case is the largest width
    // that fits a signed 32-bit number; its height of 0 keeps the file small.
    for (Case c : {Case{8, 32, 16, 16, "\"    32    16   16            1\",\n"},
                   Case{24, 12345, 0, 0, "\"   12345     0   16777215            2\",\n"},
                   Case{8, 0x7FFFFFFFu, 0, 2, "\"   2147483647     0   2            1\",\n"}}) {
        FakeHost host(c.bitsPerPixel, c.width, c.height, c.colorCount);
        ASSERT_EQ(host.save(), FLT_SUCCESS);
        EXPECT_EQ(valuesLine(host.file()), c.line);
    }
}

// The direct-color colors section: 256 gray lines, built from the format's own
// printf directives.
std::string grayRamp() {
    const std::string alphabet = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s = "/* colors */\n";
    // Direct color needs one line per byte value, not per color: a pixel is written as the codes
    // of its bytes in memory order, and the code of byte k is k / 64 and k % 64 in the alphabet.
    for (int k = 0; k < 256; ++k)
        s += format("\"%c%c c #%02x%02x%02x%02x%02x%02x\",\n", alphabet[k / 64], alphabet[k % 64], k, k, k, k, k, k);
    return s + "/* pixels */\n";
}

TEST_F(Saver, DirectColorImagesToTheByte) {
    struct Case {
        int32_t bitsPerPixel;
        uint32_t width;
        std::vector<uint8_t> row0, row1;
        const char *fileName;
        std::string head, rows;
    };
    // At 16 bits a pixel takes two codes, so 0x00 0xff is written ..b9 and 0x12 0x40 is .q#. in
    // the row. At 32 bits it takes four, the alpha byte included. The color counts are 2^16 - 1
    // and 2^32 - 1, and the 2 after them is the length of one byte's code, not of a whole pixel.
    const Case cases[] = {
        {16,
         2,
         {0x00, 0xff, 0x12, 0x40},
         {0x01, 0x02, 0x03, 0x80},
         "deep.16.xpm",
         "/* XPM */\n"
         "static char *deep[] = {\n"
         "/* width height num_colors chars_per_pixel */\n"
         "\"     2     2   65535            2\",\n",
         "\"..b9.q#.\",\n\".#.a.ba.\"\n};\n"},
        {32,
         1,
         {0x10, 0x20, 0x30, 0xff},
         {0x00, 0x01, 0x40, 0x41},
         "alpha.xpm",
         "/* XPM */\n"
         "static char *alpha[] = {\n"
         "/* width height num_colors chars_per_pixel */\n"
         "\"     1     2   4294967295            2\",\n",
         "\".o.E.Ub9\",\n\"...##.##\"\n};\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        FakeHost host(c.bitsPerPixel, c.width, 2);
        host.setRow(0, c.row0);
        host.setRow(1, c.row1);
        ASSERT_EQ(host.save(scratchPath(c.fileName)), FLT_SUCCESS);
        EXPECT_EQ(host.file(), c.head + grayRamp() + c.rows);
        EXPECT_EQ(host.calls, (std::vector<std::string>{format(kBeginCall.c_str(), c.bitsPerPixel), getCall(0),
                                                        getCall(1), kEndCall}));
    }
}

TEST_F(Saver, TwentyFourBitImage640x480) {
    FakeHost host(24, 640, 480);
    // 7 is odd, so the pattern passes through the 256 byte values before it repeats. A row of 1920
    // bytes shifts it by 128, so neighboring rows differ and a row written in the wrong place
    // would show.
    for (std::size_t i = 0; i < host.pixels.size(); ++i) host.pixels[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(host.save(), FLT_SUCCESS);
    std::string text = host.file();
    EXPECT_EQ(valuesLine(text), "\"   640   480   16777215            2\",\n");
    EXPECT_EQ(afterHeader(text).substr(0, grayRamp().size()), grayRamp());
    EXPECT_NE(text.find("\".q c #121212121212\",\n"), std::string::npos);
    // Rows of 3840 characters: 640 pixels of three two-character codes.
    std::string rows = pixelLines(text);
    // A row is its opening quote, 3840 characters and a quote, comma and line feed, 3844 in all.
    // The last row lacks those final 3 and is followed by the 5 characters that close the array,
    // which makes 1845122.
    ASSERT_EQ(rows.size(), 480 * (1 + 3840 + 3) - 3 + 5);
    const std::string alphabet = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The last row starts after 479 full rows; 3842 is its text with both quotes. The codes of
    // pixel x then start at 1 + 6 * x, two characters for each of its three bytes.
    std::string lastRow = rows.substr(479 * 3844, 3842);
    for (int x = 0; x < 640; ++x) {
        for (int b = 0; b < 3; ++b) {
            uint8_t v = host.pixels[479 * 1920 + x * 3 + b];
            ASSERT_EQ(lastRow.substr(1 + 6 * x + 2 * b, 2), std::string({alphabet[v / 64], alphabet[v % 64]}))
                << "pixel " << x << " byte " << b;
        }
    }
    EXPECT_EQ(rows.substr(rows.size() - 5), "\"\n};\n");
}

TEST_F(Saver, BottomUpBitmapIsWrittenTopRowFirst) {
    FakeHost host(8, 1, 3, 3);
    // A rowOrder of 0 marks the stored rows as bottom-up. The saver asks the host for rows 2, 1,
    // 0, so the order changes in the requests and no rows need to be kept back.
    host.bitmap.rowOrder = 0;
    host.setRow(0, {0});  // the bottom row
    host.setRow(1, {1});
    host.setRow(2, {2});  // the top row
    ASSERT_EQ(host.save(), FLT_SUCCESS);
    EXPECT_EQ(pixelLines(host.file()), "\"a\",\n\"#\",\n\".\"\n};\n");
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{format(kBeginCall.c_str(), 8), getCall(2), getCall(1), getCall(0), kEndCall}));
}

TEST_F(Saver, EmptyImages) {
    {
        SCOPED_TRACE("height 0");
        FakeHost host(8, 5, 0, 1);
        ASSERT_EQ(host.save(), FLT_SUCCESS);
        // The piece that closes the array also carries the closing quote of the last row, so with
        // no rows that quote stands alone before the brace. beginGetRows and endGetRows are still
        // called, with no getRows between them.
        EXPECT_EQ(afterHeader(host.file()), "/* colors */\n\". c #5a5affff0000\",\n/* pixels */\n\"\n};\n");
        EXPECT_EQ(host.calls, (std::vector<std::string>{format(kBeginCall.c_str(), 8), kEndCall}));
    }
    {
        SCOPED_TRACE("width 0");
        FakeHost host(24, 0, 2);
        ASSERT_EQ(host.save(), FLT_SUCCESS);
        EXPECT_EQ(pixelLines(host.file()), "\"\",\n\"\"\n};\n");
    }
    {
        SCOPED_TRACE("no colors and no pixels");
        // A palette image with 0 colors is accepted here because no pixel has to be mapped to a
        // color; the same count for a 2 x 2 image is refused in RefusedImagesCreateNoFile.
        FakeHost host(8, 0, 3, 0);
        ASSERT_EQ(host.save(), FLT_SUCCESS);
        EXPECT_EQ(afterHeader(host.file()), "/* colors */\n/* pixels */\n\"\",\n\"\",\n\"\"\n};\n");
    }
}

TEST_F(Saver, BeginGetRowsFailureEndsTheSaveWithItsResult) {
    // A result of 0 counts as a failure just like a negative one, and both come back from the save
    // unchanged. As the rows were not begun, endGetRows must not follow, but the row parameter
    // that beginGetRows changed is still stored.
    for (int32_t result : {-5, 0}) {
        FakeHost host(8, 2, 2, 2);
        host.beginResult = result;
        host.paramAAfterBegin = 0x5A;
        EXPECT_EQ(host.save(), result);
        EXPECT_EQ(host.file(), "");
        EXPECT_EQ(host.calls, (std::vector<std::string>{format(kBeginCall.c_str(), 8)}));
        EXPECT_EQ(host.storedParamA, 0x5Au);
        EXPECT_EQ(krnTestOpenHandles(), 0);
    }
}

TEST_F(Saver, GetRowsFailureEndsTheSaveAfterEndGetRows) {
    FakeHost host(8, 2, 3, 2);
    host.setRow(0, {1, 0});
    host.failRow = 1;
    EXPECT_EQ(host.save(), FLT_FAILURE);
    // The opening quote of a row is written before the row is fetched, so the file ends in the
    // quote of row 1, whose fetch failed. Row 0 stays in the file.
    EXPECT_EQ(pixelLines(host.file()), "\"#.\",\n\"");
    EXPECT_EQ(host.calls, (std::vector<std::string>{format(kBeginCall.c_str(), 8), getCall(0), getCall(1), kEndCall}));
}

TEST_F(Saver, MissingRowBufferFailsBeforeAnyRow) {
    FakeHost host(8, 2, 2, 2);
    // beginGetRows succeeds but hands over no buffer, so endGetRows is still owed although the
    // save fails before it writes anything.
    host.noBuffer = true;
    EXPECT_EQ(host.save(), FLT_FAILURE);
    EXPECT_EQ(host.endCalls(), 1);
    EXPECT_EQ(host.calls.size(), 2u);  // begin and end: getRows never gets the null buffer
    EXPECT_EQ(host.file(), "");
    EXPECT_EQ(krnTestOpenHandles(), 0);
}

// An image without pixels needs no row buffer: a host may give none.
TEST_F(Saver, ImageWithoutPixelsNeedsNoRowBuffer) {
    {
        SCOPED_TRACE("3 x 0");
        FakeHost host(8, 3, 0, 1);
        host.noBuffer = true;
        ASSERT_EQ(host.save(), FLT_SUCCESS);
        EXPECT_EQ(pixelLines(host.file()), "\"\n};\n");
        EXPECT_EQ(host.endCalls(), 1);
    }
    {
        SCOPED_TRACE("0 x 2");
        FakeHost host(24, 0, 2);
        host.noBuffer = true;
        ASSERT_EQ(host.save(), FLT_SUCCESS);
        EXPECT_EQ(pixelLines(host.file()), "\"\",\n\"\"\n};\n");
    }
}

TEST_F(Saver, EscapingExceptionBecomesFailureAfterEndGetRows) {
    FakeHost host(8, 2, 2, 65);  // two characters: the code block is live
    // The exception comes out of the host's getRows. It must not pass through fltSave to its
    // caller: it turns into FLT_FAILURE, and the rows already begun are still ended.
    host.throwInGetRows = true;
    EXPECT_EQ(host.save(), FLT_FAILURE);
    EXPECT_EQ(host.calls, (std::vector<std::string>{format(kBeginCall.c_str(), 8), getCall(0), kEndCall}));
}

TEST_F(Saver, RefusedImagesCreateNoFile) {
    struct Case {
        int32_t bitsPerPixel;
        uint32_t width;
        int32_t height;
        uint32_t colorCount;
    };
    // These are turned down before the file is created and before the first callback. A palette of
    // 300 colors is refused even for a 0 x 0 image, unlike a count of 0, which EmptyImages saves
    // where there are no pixels.
    for (Case c :
         {Case{1, 2, 2, 2}, Case{4, 2, 2, 2}, Case{15, 2, 2, 0}, Case{0, 2, 2, 2}, Case{8, 2, 2, 0}, Case{8, 2, 2, 257},
          Case{8, 0, 0, 300},
          // Sizes the values line would print as negative.
          Case{8, 2, -3, 2}, Case{24, 1, INT32_MIN, 0}, Case{8, 0x80000000u, 0, 2}, Case{32, UINT32_MAX, 0, 0}}) {
        SCOPED_TRACE(format("bpp %d, %ux%d, %u colors", c.bitsPerPixel, c.width, c.height, c.colorCount));
        FakeHost host(c.bitsPerPixel, c.width, c.height, c.colorCount);
        std::string path = scratchPath("refused.xpm");
        EXPECT_EQ(host.save(path), FLT_UNSUPPORTED_FORMAT);
        EXPECT_FALSE(fileExists(path));
        EXPECT_TRUE(host.calls.empty());
    }
}

TEST_F(Saver, PaletteTheKernelCannotServeFailsTheSave) {
    FakeHost host(8, 2, 1, 2);
    krnTestFailNth(KRN_OP_GET_PALETTE, 1);
    EXPECT_EQ(host.save(), FLT_FAILURE);
    EXPECT_EQ(krnTestCallCount(KRN_OP_GET_PALETTE), 1);
    // Row fetching had begun: it is ended, and the file keeps nothing.
    EXPECT_EQ(host.calls, (std::vector<std::string>{format(kBeginCall.c_str(), 8), kEndCall}));
    EXPECT_EQ(host.file(), "");
    EXPECT_EQ(krnTestOpenHandles(), 0);
    // A direct-color image asks for no palette.
    FakeHost direct(24, 1, 1);
    // Without the reset, the palette call of the first save would still be counted when 0 is
    // expected below. It comes before krnTestFailFrom so that the new failure stays armed.
    krnTestReset();
    krnTestFailFrom(KRN_OP_GET_PALETTE, 1);
    EXPECT_EQ(direct.save(), FLT_SUCCESS);
    EXPECT_EQ(krnTestCallCount(KRN_OP_GET_PALETTE), 0);
}

TEST_F(Saver, UncreatableFileIsOpenFailed) {
    FakeHost host(8, 1, 1, 1);
    EXPECT_EQ(host.save(scratchPath("no-such-dir/out.xpm")), FLT_OPEN_FAILED);
    // The file is opened before beginGetRows is called, so a failed open leaves no rows to end.
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Saver, NullRequestIsInvalidParameter) { EXPECT_EQ(fltSave(nullptr), FLT_INVALID_PARAMETER); }

TEST(ArrayName, FormedFromTheBaseName) {
    struct Case {
        const char16_t *fileName;
        const char *name;
    };
    // The name is the last path component, after either kind of slash, cut at its first period.
    // Other characters become one underscore per UTF-16 unit, so the emoji's surrogate pair gives
    // two. A leading digit gets an underscore before it, and an empty result becomes image. The
    // two long names are cut to 39 characters, with the added underscore counted: it leaves room
    // for 38 digits.
    const Case cases[] = {
        {u"tree.big.xpm", "tree"},
        {u"tree", "tree"},
        {u"/home/a.b/pic.xpm", "pic"},
        {u"C:\\Images\\v1.2\\logo.xpm", "logo"},
        {u"dir/sub\\mixed.xpm", "mixed"},
        {u"my \"pic\" *x*.xpm", "my__pic___x_"},
        {u"my-pic (2).xpm", "my_pic__2_"},
        {u"\u00e9t\u00e9.xpm", "_t_"},
        {u"\U0001F600.xpm", "__"},
        {u"3d.xpm", "_3d"},
        {u"_ok_9.xpm", "_ok_9"},
        {u".xpm", "image"},
        {u"dir/", "image"},
        {u"", "image"},
        {u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.xpm", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLM"},
        {u"0123456789012345678901234567890123456789.xpm", "_01234567890123456789012345678901234567"},
        // A keyword of C or C++ gets a suffix; a name that only looks like one does not.
        {u"static.xpm", "static_xpm"},
        {u"icons/int.xpm", "int_xpm"},
        {u"class", "class_xpm"},
        {u"and.xpm", "and_xpm"},
        {u"_Bool.xpm", "_Bool_xpm"},
        {u"xor_eq.xpm", "xor_eq_xpm"},
        {u"reinterpret_cast.xpm", "reinterpret_cast_xpm"},
        {u"main.xpm", "main_xpm"},  // C++ keeps main for the program's function
        {u"Static.xpm", "Static"},
        {u"statics.xpm", "statics"},
        {u"in.xpm", "in"},
        {u"new-icon.xpm", "new_icon"},
    };
    for (const Case &c : cases) {
        char name[kArrayNameSize];
        // Filled with X so that a missing terminator shows: the comparison would run on into the
        // leftover characters.
        std::memset(name, 'X', sizeof name);
        xpmArrayName(c.fileName, name);
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(Saver, ArrayNameOfAHostileFileName) {
    FakeHost host(8, 1, 1, 1);
#ifdef _WIN32
    const char *name = "pic '1' +x.xpm";  // Windows refuses " and * in file names
#else
    const char *name = "pic \"1\" *x.xpm";
#endif
    ASSERT_EQ(host.save(scratchPath(name)), FLT_SUCCESS);
    // Both names lead to the same array name, since the quotes, spaces and the plus or asterisk
    // turn into one underscore apiece. One expectation therefore serves both platforms.
    EXPECT_NE(host.file().find("\nstatic char *pic__1___x[] = {\n"), std::string::npos);
}

TEST_F(Saver, FullDeviceFailsTheSave) {
#ifdef _WIN32
    GTEST_SKIP() << "no full device on Windows";
#endif
    // A small file fails when the kernel flushes it on close, a large one while writing.
    for (uint32_t width : {2u, 20000u}) {
        SCOPED_TRACE(format("width %u", width));
        FakeHost host(24, width, 3);
        // The Linux device /dev/full can be opened but reports a lack of space when data reaches
        // it, so the save gets past opening and beginGetRows before it fails.
        EXPECT_EQ(host.save("/dev/full"), FLT_FAILURE);
        EXPECT_EQ(host.endCalls(), 1);
        EXPECT_EQ(krnTestOpenHandles(), 0);
    }
}

TEST_F(Saver, EveryFailedWriteFailsTheSave) {
    FakeHost host(8, 2, 2, 65);  // two characters per pixel: the code block is live
    host.setRow(0, {0, 64});
    host.setRow(1, {64, 0});
    ASSERT_EQ(host.save(), FLT_SUCCESS);
    const std::string whole = host.file();
    // One write per piece: pieces 1 to 5, the color lines, piece 7, per row its opening
    // quote, each pixel and its ending (not on the last row), and piece 9.
    const int64_t writes = krnTestCallCount(KRN_OP_WRITE);
    // For this 2 x 2 image the sum is 79. The loop below relies on it: a save with its n-th write
    // failing is run for n from 1 to 79, so no piece is left out.
    EXPECT_EQ(writes, 5 + 65 + 1 + 2 * (1 + 2 + 1) - 1 + 1);
    for (int64_t n = 1; n <= writes; ++n) {
        SCOPED_TRACE(format("write %lld fails", static_cast<long long>(n)));
        // The log grows across saves on the same host, so it is cleared for endCalls() to count
        // this save alone.
        host.calls.clear();
        krnTestReset();
        krnTestFailNth(KRN_OP_WRITE, n);
        EXPECT_EQ(host.save(), FLT_FAILURE);
        EXPECT_EQ(host.endCalls(), 1);
        EXPECT_EQ(krnTestOpenHandles(), 0);
        // Nothing is written after the failed piece.
        EXPECT_EQ(krnTestCallCount(KRN_OP_WRITE), n);
        std::string partial = host.file();
        // What was written before the failure must be an exact beginning of the whole file, and
        // the next check wants it to be shorter.
        EXPECT_EQ(whole.compare(0, partial.size(), partial), 0);
        EXPECT_LT(partial.size(), whole.size());
    }
}

TEST_F(Saver, MissingCodeBlockIsNoMemory) {
    for (int32_t bitsPerPixel : {8, 24}) {
        SCOPED_TRACE(format("bpp %d", bitsPerPixel));
        // 100 colors take the palette image past the 64 one-character codes, so it needs the code
        // block just as the 24-bit image does.
        FakeHost host(bitsPerPixel, 2, 2, 100);
        nothrowheap::reset(1);  // the code block is the saver's only small block
        int32_t status = host.save();
        // The heap is put back before the checks, which build strings of their own.
        nothrowheap::reset();
        EXPECT_EQ(status, FLT_NO_MEMORY);
        EXPECT_EQ(host.calls, (std::vector<std::string>{format(kBeginCall.c_str(), bitsPerPixel), kEndCall}));
        // The last 13 characters are the marker of the colors section: the code block is asked for
        // after the header is written and before the first color line.
        EXPECT_EQ(host.file().substr(host.file().size() - 13), "/* colors */\n");
    }
}

TEST_F(Saver, SavedFilesPassTheProbe) {
    struct Case {
        int32_t bitsPerPixel;
        uint32_t width;
        int32_t height;
        uint32_t colorCount;
        uint32_t imageSize;
    };
    // The image size counts rows padded to 4 bytes: 5 pixels of 24 bits are 15 bytes, padded to
    // 16, and two rows make 32. The values line has no field for the depth, so the probe has to
    // work out the bits per pixel from what the saver wrote there.
    for (Case c : {Case{8, 3, 2, 1, 8}, Case{8, 5, 3, 2, 24}, Case{8, 7, 1, 64, 8}, Case{8, 9, 2, 65, 24},
                   Case{8, 4, 4, 256, 16}, Case{16, 3, 2, 0, 16}, Case{24, 5, 2, 0, 32}, Case{32, 2, 3, 0, 24}}) {
        SCOPED_TRACE(format("bpp %d, %u colors", c.bitsPerPixel, c.colorCount));
        FakeHost host(c.bitsPerPixel, c.width, c.height, c.colorCount);
        ASSERT_EQ(host.save(), FLT_SUCCESS);
        std::u16string name = u16(host.path);
        int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
        ASSERT_GT(handle, 0);
        FileInfo info{};
        // An EXPECT and not an ASSERT, so that a failed probe still reaches krnClose and leaves no
        // open handle behind.
        EXPECT_EQ(infoOnHandle(handle, info), FLT_SUCCESS);
        krnClose(handle);
        EXPECT_EQ(info.format, FLT_FORMAT_XPM);
        EXPECT_EQ(info.width, static_cast<int32_t>(c.width));
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.bitsPerPixel, static_cast<uint32_t>(c.bitsPerPixel));
        EXPECT_EQ(info.imageSize, c.imageSize);
    }
}

}  // namespace
