// loader_test.cpp: fltLoad end to end: rows and flags, the colors section's key rules,
// the two layouts and their bounds, and every way a load fails, with nothing leaked.
#include <xpmfilter/xpmfilter.h>
#include "kernel/krn_testing.h"
#include "support/load_capture.h"
#include "support/test_support.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

class Loader : public KernelTest {};

using Rgb = std::vector<int>;
using Rows = std::vector<std::vector<uint8_t>>;

// 256 distinct two-character codes: line i has the code of i in hexadecimal.
std::string hexCode(int i) {
    char code[3];
    std::snprintf(code, sizeof code, "%02X", i);
    return code;
}

// A direct-color file: 256 gray lines, then rows of width pixels written as one code
// per byte, bytesPerPixel bytes per pixel taken in turn from pixelBytes.
std::string directColorFile(int width, int height, unsigned long numColors, int bytesPerPixel,
                            const std::vector<uint8_t> &pixelBytes, int charsPerPixel = 2) {
    std::vector<std::string> lines;
    for (int i = 0; i < 256; ++i) {
        char color[16];
        std::snprintf(color, sizeof color, "#%02X%02X%02X", i, i, i);
        lines.push_back(hexCode(i) + " c " + color);
    }
    std::size_t k = 0;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width * bytesPerPixel; ++x) row += hexCode(pixelBytes[k++ % pixelBytes.size()]);
        lines.push_back(row);
    }
    return xpmText(std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(numColors) + " " +
                       std::to_string(charsPerPixel),
                   lines);
}

TEST_F(Loader, TwoByTwoPaletteImage) {
    std::string path = fixture("2x2.xpm", xpmText("2 2 2 1", {"a c #FF8000", "b c #0000FF", "ab", "ba"}));
    LoadCapture c;
    c.rowBytes = 2;
    ASSERT_EQ(loadInto(path, c), FLT_SUCCESS);
    EXPECT_EQ(c.rows, (Rows{{0, 1}, {1, 0}}));
    EXPECT_EQ(c.flags, (std::vector<uint32_t>{7, 11}));
    EXPECT_EQ(c.indices, (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(c.bitmap.colorCount, 2u);
    // Entries are blue, green, red, then 0.
    EXPECT_EQ(c.bitmap.palette[0].blue, 0);
    EXPECT_EQ(c.bitmap.palette[0].green, 128);
    EXPECT_EQ(c.bitmap.palette[0].red, 255);
    EXPECT_EQ(c.bitmap.palette[0].reserved, 0);
    EXPECT_EQ(c.paletteRgb()[1], (Rgb{0, 0, 255}));
    EXPECT_EQ(c.bitmap.paletteRef, LoadCapture::kUntouched) << "palette files leave paletteRef";
}

TEST_F(Loader, RowFlagsMarkFirstAndLastRow) {
    struct Case {
        int height;
        std::vector<uint32_t> flags;
    } cases[] = {{1, {15}}, {2, {7, 11}}, {5, {7, 3, 3, 3, 11}}};
    for (const Case &k : cases) {
        std::vector<std::string> lines = {"x c black"};
        for (int y = 0; y < k.height; ++y) lines.push_back("x");
        LoadCapture c;
        c.rowBytes = 1;
        loadInto(fixture("flags.xpm", xpmText("1 " + std::to_string(k.height) + " 1 1", lines)), c);
        EXPECT_EQ(c.status, FLT_SUCCESS) << k.height;
        EXPECT_EQ(c.flags, k.flags) << k.height << " rows";
    }
}

// The color that one color line gives its palette entry.
Rgb colorOfLine(const std::string &line) {
    LoadCapture c;
    c.rowBytes = 1;
    loadInto(fixture("line.xpm", xpmText("1 1 1 1", {line, "a"})), c);
    EXPECT_EQ(c.status, FLT_SUCCESS) << line;
    std::vector<Rgb> palette = c.paletteRgb();
    return palette.size() == 1 ? palette[0] : Rgb{};
}

TEST_F(Loader, KeyRulesOfAColorLine) {
    struct Case {
        const char *line;
        Rgb rgb;
    } cases[] = {
        {"a c #FF8000", {255, 128, 0}},
        {"a m white c #000000", {0, 0, 0}},    // c wins over every other key
        {"a c #000000 m white", {0, 0, 0}},    // keys behind c are never read
        {"a m white g #0000FF", {0, 0, 255}},  // otherwise the last color key wins
        {"a s mysymbol c blue", {0, 0, 255}},  // a symbolic name is skipped
        {"a c None", {178, 192, 220}},
        {"a c none", {178, 192, 220}},  // None in any letter case
        {"a c NONE", {178, 192, 220}},
        {"a c nOnE", {178, 192, 220}},
        {"a c Nonee", {255, 0, 0}},  // not None: an unknown name, red
        {"a c Non", {255, 0, 0}},
        {"a c #FFFFF", {128, 128, 128}},            // a rejected hexadecimal form
        {"a c light blue", {255, 0, 0}},            // the specification ends at the space
        {"a m light blue c #00FF00", {0, 255, 0}},  // "blue" reads as a key, then c
        {"a c LightBlue", {176, 226, 255}},
        {"a\tc\t#00FF00", {0, 255, 0}},  // tabs are blanks too
        {"a   c    #123456   ", {0x12, 0x34, 0x56}},
        {"a ccc #00FF00", {0, 255, 0}},  // a key is cut at 2 characters
        {"a g4 #101010 g #202020", {0x20, 0x20, 0x20}},
    };
    for (const Case &k : cases) EXPECT_EQ(colorOfLine(k.line), k.rgb) << k.line;
    // A specification is cut at 39 characters; the 40th begins the next key.
    EXPECT_EQ(colorOfLine("a m " + std::string(39, 'x') + "c #00FF00"), (Rgb{0, 255, 0}));
}

TEST_F(Loader, SymbolOnlyLineLeavesItsCodeUndefined) {
    LoadCapture c;
    c.rowBytes = 1;
    loadInto(fixture("sonly.xpm", xpmText("1 2 2 1", {"a s mysym", "b c red", "b", "a"})), c);
    EXPECT_EQ(c.status, FLT_CORRUPT_DATA);
    EXPECT_EQ(c.rows, (Rows{{1}}));
}

TEST_F(Loader, ThreeColorLinesGiveThreePaletteEntries) {
    LoadCapture c;
    c.rowBytes = 3;
    loadInto(fixture("three.xpm", xpmText("3 1 3 2", {"a. c red", ".a c Green", "  c None", "a..a  "})), c);
    ASSERT_EQ(c.status, FLT_SUCCESS);
    EXPECT_EQ(c.paletteRgb(), (std::vector<Rgb>{{255, 0, 0}, {0, 255, 0}, {178, 192, 220}}));
    EXPECT_EQ(c.rows, (Rows{{0, 1, 2}}));
}

TEST_F(Loader, CodesMayHoldBlanksQuotesOfCommentsAndSlashes) {
    LoadCapture c;
    c.rowBytes = 4;
    loadInto(fixture("odd.xpm",
                     xpmText("4 1 4 2", {"/* c #010101", "*/ c #020202", " a c #030303", "// c #040404", "/**/ a//"})),
             c);
    ASSERT_EQ(c.status, FLT_SUCCESS);
    EXPECT_EQ(c.rows, (Rows{{0, 1, 2, 3}}));
}

// A code that is a quote mark ends the string it stands in: after the first row has
// looked it up, the second row's quote mark must still leave its string, so that the
// comment behind it is removed. A code cache that kept the quote mark would read the
// comment as pixels.
TEST_F(Loader, QuoteMarkCodeLeavesTheStringInEveryRow) {
    LoadCapture c;
    c.rowBytes = 2;
    loadInto(fixture("quote_code.xpm",
                     "/* XPM */\n"
                     "\"2 2 2 1\",\n"
                     "\"a c red\",\n"
                     "\"\" c blue\",\n"
                     "\"\"a\",\n"
                     "\"\"/*x*/a\"\n"
                     "};\n"),
             c);
    ASSERT_EQ(c.status, FLT_SUCCESS);
    EXPECT_EQ(c.rows, (Rows{{1, 0}, {1, 0}}));
}

TEST_F(Loader, CommentsBetweenLinesAndTrailingTextInRows) {
    std::string text =
        "/* XPM */\nstatic char *x[] = {\n/* values */\n\"3 2 2 1 ignored\",\n"
        "/* colors */\n\"a c #000000\",\n/* \"quoted\" */\n\"b c #FFFFFF\",\n"
        "/* pixels */\n\"abaXYZ\" /* extra */,\n\"bab\"\n}\n";
    LoadCapture c;
    c.rowBytes = 3;
    loadInto(fixture("comments.xpm", text), c);
    ASSERT_EQ(c.status, FLT_SUCCESS);
    EXPECT_EQ(c.rows, (Rows{{0, 1, 0}, {1, 0, 1}}));
}

TEST_F(Loader, LastRowMayEndTheFileWithoutComma) {
    LoadCapture c;
    c.rowBytes = 1;
    loadInto(fixture("end.xpm", "/* XPM */\n\"1 2 1 1\",\"a c red\",\"a\",\"a\""), c);
    EXPECT_EQ(c.status, FLT_SUCCESS);
    EXPECT_EQ(c.rows.size(), 2u);
}

TEST_F(Loader, LayoutBoundsChooseBytesPerPixel) {
    struct Case {
        unsigned long numColors;
        int bytesPerPixel;
    } cases[] = {{257, 2}, {65535, 2}, {65536, 3}, {2147483646, 3}, {2147483647, 4}, {4294967295, 4}};
    const std::vector<uint8_t> bytes = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0x10, 0x9A};
    for (const Case &k : cases) {
        LoadCapture c;
        c.rowBytes = static_cast<std::size_t>(2 * k.bytesPerPixel);
        loadInto(fixture("direct.xpm", directColorFile(2, 2, k.numColors, k.bytesPerPixel, bytes)), c);
        ASSERT_EQ(c.status, FLT_SUCCESS) << k.numColors;
        std::vector<uint8_t> row0(bytes.begin(), bytes.begin() + 2 * k.bytesPerPixel);
        EXPECT_EQ(c.rows.at(0), row0) << k.numColors;
        EXPECT_EQ(c.bitmap.paletteRef, 0u) << "direct color clears paletteRef";
        EXPECT_EQ(c.bitmap.colorCount, LoadCapture::kUntouched) << "no palette is handed over";
    }
}

TEST_F(Loader, TwoHundredFiftySixColorsArePaletteLayout) {
    std::vector<std::string> lines;
    for (int i = 0; i < 256; ++i) lines.push_back(hexCode(i) + " c #" + hexCode(255 - i) + "0000");
    lines.push_back("00FF80");
    LoadCapture c;
    c.rowBytes = 3;
    loadInto(fixture("256.xpm", xpmText("3 1 256 2", lines)), c);
    ASSERT_EQ(c.status, FLT_SUCCESS);
    EXPECT_EQ(c.rows, (Rows{{0x00, 0xFF, 0x80}}));
    ASSERT_EQ(c.bitmap.colorCount, 256u);
    EXPECT_EQ(c.bitmap.palette[255].red, 0);
    EXPECT_EQ(c.bitmap.palette[0].red, 255);
}

TEST_F(Loader, DirectColorIgnoresStatedCharsPerPixel) {
    // 300 colors and 1 character per pixel: still two-character codes, 2 bytes a pixel.
    LoadCapture c;
    c.rowBytes = 4;
    loadInto(fixture("300.xpm", directColorFile(2, 1, 300, 2, {1, 2, 3, 250}, 1)), c);
    ASSERT_EQ(c.status, FLT_SUCCESS);
    EXPECT_EQ(c.rows, (Rows{{1, 2, 3, 250}}));
}

TEST_F(Loader, WideAndTallImagesBeyond16BitCounters) {
    const int wide = 40000;
    LoadCapture c;
    c.rowBytes = wide;
    std::string row(wide, 'b');
    row[wide - 1] = 'a';
    loadInto(fixture("wide.xpm", xpmText(std::to_string(wide) + " 1 2 1", {"a c red", "b c blue", row})), c);
    ASSERT_EQ(c.status, FLT_SUCCESS);
    ASSERT_EQ(c.rows.size(), 1u);
    EXPECT_EQ(c.rows[0][wide - 1], 0);
    EXPECT_EQ(c.rows[0][wide - 2], 1);

    const int tall = 33000;
    std::vector<std::string> lines = {"a c red"};
    for (int y = 0; y < tall; ++y) lines.push_back("a");
    LoadCapture t;
    t.rowBytes = 1;
    loadInto(fixture("tall.xpm", xpmText("1 " + std::to_string(tall) + " 1 1", lines)), t);
    ASSERT_EQ(t.status, FLT_SUCCESS);
    ASSERT_EQ(t.indices.size(), static_cast<std::size_t>(tall));
    EXPECT_EQ(t.indices.back(), tall - 1);
    EXPECT_EQ(t.flags.back(), 11u);
}

TEST_F(Loader, EmptyImages) {
    // No rows: the colors section is read, the palette handed over, no row delivered.
    LoadCapture none;
    loadInto(fixture("h0.xpm", xpmText("5 0 1 1", {"a c red"})), none);
    EXPECT_EQ(none.status, FLT_SUCCESS);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.bitmap.colorCount, 1u);

    // No columns: every row is delivered, empty.
    LoadCapture empty;
    loadInto(fixture("w0.xpm", xpmText("0 3 1 1", {"a c red", "", "", ""})), empty);
    EXPECT_EQ(empty.status, FLT_SUCCESS);
    EXPECT_EQ(empty.flags, (std::vector<uint32_t>{7, 3, 11}));
}

TEST_F(Loader, ValuesStringLimits) {
    std::string values80 = "1 1 1 1";
    values80.resize(80, ' ');
    LoadCapture c;
    c.rowBytes = 1;
    EXPECT_EQ(loadInto(fixture("v80.xpm", xpmText(values80, {"a c red", "a"})), c), FLT_SUCCESS);
    EXPECT_EQ(loadInto(fixture("v81.xpm", xpmText(values80 + " ", {"a c red", "a"})), c), FLT_INVALID_PARAMETER);
}

// Failures, each with the rows delivered before it. The leak check of the fixture
// proves that every block is released and the file closed.
TEST_F(Loader, FailuresReportTheirStatusAndReleaseEverything) {
    const std::string header = "/* XPM */\nstatic char *x[] = {\n";
    // A direct-color row whose second group no color line defines.
    std::string badGroup = directColorFile(1, 1, 70000, 3, {1});
    badGroup.replace(badGroup.rfind("010101"), 6, "01ZZ01");
    struct Case {
        const char *name;
        std::string text;
        StatusCode status;
        std::size_t rowsDelivered;
    } cases[] = {
        {"no quote at all", header, FLT_INVALID_PARAMETER, 0},
        {"ends inside the values", header + "\"1 1 1", FLT_INVALID_PARAMETER, 0},
        {"ends in a comment", header + "/* \"1 1 1 1\"", FLT_INVALID_PARAMETER, 0},
        {"zero colors", xpmText("16 16 0 1", {}), FLT_UNSUPPORTED_FORMAT, 0},
        {"zero chars per pixel", xpmText("16 16 2 0", {}), FLT_UNSUPPORTED_FORMAT, 0},
        {"negative chars per pixel", xpmText("16 16 2 -1", {}), FLT_UNSUPPORTED_FORMAT, 0},
        {"no numbers", xpmText("x", {}), FLT_UNSUPPORTED_FORMAT, 0},
        {"8 chars per pixel", xpmText("1 1 1 8", {"abcdefgh c red", "abcdefgh"}), FLT_UNSUPPORTED_FORMAT, 0},
        {"negative width", xpmText("-1 1 1 1", {"a c red", "a"}), FLT_UNSUPPORTED_FORMAT, 0},
        {"negative height", xpmText("1 -1 1 1", {"a c red", "a"}), FLT_UNSUPPORTED_FORMAT, 0},
        {"no color lines", header + "\"1 1 2 1\",\n};\n", FLT_CORRUPT_DATA, 0},
        {"ends after a code", header + "\"1 1 2 1\",\n\"a c red\",\n\"b", FLT_CORRUPT_DATA, 0},
        {"ends behind a key", header + "\"1 1 1 1\",\n\"a c", FLT_CORRUPT_DATA, 0},
        {"ends in the blanks of a key", header + "\"1 1 1 1\",\n\"a c  ", FLT_CORRUPT_DATA, 0},
        {"fewer rows than height", xpmText("2 3 1 1", {"a c red", "aa", "aa"}), FLT_CORRUPT_DATA, 2},
        {"row cut by the end", header + "\"2 2 1 1\",\"a c red\",\"aa\",\"a", FLT_CORRUPT_DATA, 1},
        {"undefined code", xpmText("2 3 2 1", {"a c red", "b c red", "ab", "ba", "bc"}), FLT_CORRUPT_DATA, 2},
        {"code differs in case", xpmText("1 1 1 1", {"a c red", "A"}), FLT_CORRUPT_DATA, 0},
        {"undefined direct group", badGroup, FLT_CORRUPT_DATA, 0},
    };
    for (const Case &k : cases) {
        LoadCapture c;
        c.rowBytes = 2;
        loadInto(fixture("fail.xpm", k.text), c);
        EXPECT_EQ(c.status, k.status) << k.name;
        EXPECT_EQ(c.rows.size(), k.rowsDelivered) << k.name;
        EXPECT_EQ(krnTestOpenHandles(), 0) << k.name;
        EXPECT_EQ(krnTestLiveBlocks(), 0) << k.name;
    }
}

TEST_F(Loader, MissingFileFailsToOpen) {
    LoadCapture c;
    EXPECT_EQ(loadInto(scratchPath("does-not-exist.xpm"), c), FLT_OPEN_FAILED);
    krnTestFailNth(KRN_OP_OPEN, 1);
    EXPECT_EQ(loadInto(fixture("ok.xpm", xpmText("1 1 1 1", {"a c red", "a"})), c), FLT_OPEN_FAILED);
}

TEST_F(Loader, NullRequest) { EXPECT_EQ(fltLoad(nullptr), FLT_INVALID_PARAMETER); }

TEST_F(Loader, RefusedBlocksGiveNoMemory) {
    // The load's kernel blocks, in order: the row buffer, the color entries, the palette.
    std::string path = fixture("mem.xpm", xpmText("2 2 2 1", {"a c red", "b c blue", "ab", "ba"}));
    for (int nth = 1; nth <= 3; ++nth) {
        krnTestReset();
        krnTestFailNth(KRN_OP_ALLOC, nth);
        LoadCapture c;
        c.rowBytes = 2;
        EXPECT_EQ(loadInto(path, c), FLT_NO_MEMORY) << "allocation " << nth;
        EXPECT_TRUE(c.rows.empty());
        EXPECT_EQ(c.bitmap.colorCount, LoadCapture::kUntouched) << "allocation " << nth;
        EXPECT_EQ(krnTestLiveBlocks(), 0) << "allocation " << nth;
        EXPECT_EQ(krnTestOpenHandles(), 0) << "allocation " << nth;
    }
    // Direct color has no palette block: two blocks only.
    krnTestReset();
    LoadCapture d;
    d.rowBytes = 2;
    EXPECT_EQ(loadInto(fixture("d.xpm", directColorFile(1, 1, 300, 2, {5, 6})), d), FLT_SUCCESS);
    EXPECT_EQ(krnTestCallCount(KRN_OP_ALLOC), 2);
}

TEST_F(Loader, PaletteTheKernelRefusesFailsTheLoad) {
    krnTestFailNth(KRN_OP_PUT_PALETTE, 1);
    LoadCapture c;
    c.rowBytes = 2;
    EXPECT_EQ(loadInto(fixture("pal.xpm", xpmText("2 1 2 1", {"a c red", "b c blue", "ab"})), c), FLT_FAILURE);
    EXPECT_EQ(krnTestCallCount(KRN_OP_PUT_PALETTE), 1);
    EXPECT_TRUE(c.rows.empty()) << "no row of an image without its palette";
    EXPECT_EQ(krnTestLiveBlocks(), 0);
    EXPECT_EQ(krnTestOpenHandles(), 0);
}

TEST_F(Loader, RowBufferThatDoesNotFitTheSizeType) {
    // 2147483647 pixels of 4 bytes exceed a 32-bit size; on 64-bit builds the kernel's
    // refusal stands in for it.
    std::string path = fixture("huge.xpm", xpmText("2147483647 1 2147483647 2", {}));
    LoadCapture c;
    if (sizeof(std::size_t) == 4) {
        EXPECT_EQ(loadInto(path, c), FLT_UNSUPPORTED_FORMAT);
        EXPECT_EQ(krnTestCallCount(KRN_OP_ALLOC), 0) << "refused before any block";
    } else {
        krnTestFailNth(KRN_OP_ALLOC, 1);
        EXPECT_EQ(loadInto(path, c), FLT_NO_MEMORY);
    }
}

TEST_F(Loader, ReadErrorsMidFileAreCorruptData) {
    // A failed read looks like the end of the file: wherever it strikes after the values
    // string, the load ends with -7 and releases everything.
    std::string text = xpmText("2 2 2 1", {"a c red", "b c blue", "ab", "ba"});
    std::string path = fixture("rd.xpm", text);
    LoadCapture whole;
    whole.rowBytes = 2;
    ASSERT_EQ(loadInto(path, whole), FLT_SUCCESS);
    int64_t reads = krnTestCallCount(KRN_OP_READ);
    // Read n fetches byte n - 1: start at the first color line's opening quote.
    for (int64_t nth = static_cast<int64_t>(text.find("\"a c")) + 1; nth <= reads; ++nth) {
        krnTestReset();
        krnTestFailNth(KRN_OP_READ, nth);
        LoadCapture c;
        c.rowBytes = 2;
        StatusCode status = loadInto(path, c);
        EXPECT_TRUE(status == FLT_CORRUPT_DATA || status == FLT_SUCCESS) << nth << ": " << status;
        EXPECT_EQ(krnTestLiveBlocks(), 0);
        EXPECT_EQ(krnTestOpenHandles(), 0);
    }
}

TEST_F(Loader, CallbackStopsTheLoad) {
    std::string path = fixture("stop.xpm", xpmText("1 3 1 1", {"a c red", "a", "a", "a"}));
    struct Case {
        int32_t row;
        StatusCode result;
    } cases[] = {{0, 0}, {1, -5}, {2, 7}};
    for (const Case &k : cases) {
        LoadCapture c;
        c.rowBytes = 1;
        c.stopAtRow = k.row;
        c.stopWith = k.result;
        EXPECT_EQ(loadInto(path, c), k.result);
        EXPECT_EQ(c.rows.size(), static_cast<std::size_t>(k.row + 1)) << "no row read after the stop";
    }
}

TEST_F(Loader, CallbackThatThrowsGivesFailureAndLeaksNothing) {
    std::string path = fixture("throw.xpm", xpmText("1 3 1 1", {"a c red", "a", "a", "a"}));
    LoadCapture c;
    c.rowBytes = 1;
    c.throwAtRow = 1;
    EXPECT_EQ(loadInto(path, c), FLT_FAILURE);
    EXPECT_EQ(c.rows.size(), 2u);
    EXPECT_EQ(krnTestLiveBlocks(), 0);
    EXPECT_EQ(krnTestOpenHandles(), 0);
    // The next load starts afresh: reader state and symbol table are usable again.
    LoadCapture again;
    again.rowBytes = 1;
    EXPECT_EQ(loadInto(path, again), FLT_SUCCESS);
    EXPECT_EQ(again.rows.size(), 3u);
}

}  // namespace
