// standard_saver_test.cpp: fltSaveWith: its file to the byte, the codes and texts it
// chooses, the records it refuses, its two passes over the rows and their failures, and
// its files read back as X11 reads them.
#include <xpmfilter/xpmfilter.h>
#include "support/load_capture.h"
#include "support/read_options.h"
#include "support/save_host.h"
#include "support/test_support.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

class StandardSaver : public KernelTest {};

// A zeroed record asks for nothing: null pointers and zero counts mean not given, and the saver
// chooses names, codes and texts itself. The size must be filled in, as a record that is too short
// is refused.
XpmWriteOptions record() {
    XpmWriteOptions options;
    std::memset(&options, 0, sizeof options);
    options.size = sizeof options;
    return options;
}

// A 32-bit pixel's four bytes (blue, green, red, alpha) of 0xAARRGGBB.
std::vector<uint8_t> bgra(std::initializer_list<uint32_t> colors) {
    std::vector<uint8_t> bytes;
    // The lowest byte goes first, so 0xFFF4A460 becomes 60 A4 F4 FF, the order of a 32-bit pixel
    // in memory.
    for (uint32_t c : colors)
        for (int shift : {0, 8, 16, 24}) bytes.push_back(static_cast<uint8_t>(c >> shift));
    return bytes;
}

// The lines of a file, each without its line feed.
std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Stepping past the line feed ends the loop when it was the last character, so a finished file
    // gives no empty line at its end. A last line without a line feed is still returned.
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

int countOf(const std::vector<std::string> &calls, const char *prefix) {
    int n = 0;
    // Searching backward from position 0 can match only at the start, so this tests for a prefix
    // without scanning the whole call. The bool adds 0 or 1.
    for (const std::string &c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
}

TEST_F(StandardSaver, PaletteImageWithEveryDetailToTheByte) {
    FakeHost host(8, 3, 2, 3);
    host.bitmap.palette[0] = PaletteEntry{0x03, 0x02, 0x01, 0};
    host.bitmap.palette[1] = PaletteEntry{220, 192, 178, FLT_PALETTE_NONE};
    host.bitmap.palette[2] = PaletteEntry{0, 0, 255, 0};
    host.setRow(0, {0, 1, 2});
    host.setRow(1, {2, 4, 0});  // 4 wraps to entry 1, as with fltSave
    XpmWriteColor colors[2] = {};
    // The colors of the record get their lines first, in the record's order, then the remaining
    // ones. Entry 2 keeps its code r, entry 1 has none given and takes the period, and entry 0
    // comes last with #. The rows 0 1 2 and 2 4 0 are therefore written #.r and r.# in the file.
    colors[0].value = 2;
    colors[0].code = "r";
    colors[0].keys[FLT_KEY_C] = "red";
    // Runs of spaces in a key's text shrink to one and the outer ones go, which gives s two words.
    // Comments and extension lines keep their spaces as they are.
    colors[0].keys[FLT_KEY_S] = " two   words ";
    colors[1].value = 1;
    colors[1].keys[FLT_KEY_M] = "white";  // m reads white, not None: c None goes before it
    const char *lines[] = {"line one", "  kept as written "};
    XpmWriteExtension extension{"name of it", lines, 2};
    XpmWriteOptions options = record();
    // The flag makes the two hotspot numbers count. They follow the characters per pixel on the
    // values line, and XPMEXT comes after them because an extension is given.
    options.flags = FLT_WRITE_HOTSPOT;
    options.hotspotX = 2;
    options.hotspotY = 1;
    options.arrayName = "icon_1";
    options.comments[FLT_COMMENT_BEFORE_VALUES] = " hints ";
    options.comments[FLT_COMMENT_BEFORE_PIXELS] = "pixels";
    options.colors = colors;
    options.colorCount = 2;
    options.extensions = &extension;
    options.extensionCount = 1;
    ASSERT_EQ(host.saveWith(scratchPath("detail.xpm"), &options), FLT_SUCCESS);
    EXPECT_EQ(host.file(),
              "/* XPM */\n"
              "static char *icon_1[] = {\n"
              "/* hints */\n"
              "\"3 2 3 1 2 1 XPMEXT\",\n"
              "\"r c red s two words\",\n"
              "\". c None m white\",\n"
              "\"# c #010203\",\n"
              "/*pixels*/\n"
              "\"#.r\",\n"
              "\"r.#\",\n"
              "\"XPMEXT name of it\",\n"
              "\"line one\",\n"
              "\"  kept as written \",\n"
              "\"XPMENDEXT\"\n"
              "};\n");
    // A palette image needs one pass over its rows, since its colors are known from the palette. A
    // direct-color image takes two, as TwoPassesOverTheRowsEachPaired shows.
    EXPECT_EQ(host.endCalls(), 1);
}

TEST_F(StandardSaver, NoDetailsGiveAPlainFileNamedAfterIt) {
    FakeHost host(24, 2, 1);
    // Both pixels have the same color, so the file has one color line and one-character codes:
    // colors are counted from the pixels, not taken from the depth as in fltSave. The bytes 10 20
    // 30 are blue, green, red and so read #302010.
    host.setRow(0, {0x10, 0x20, 0x30, 0x10, 0x20, 0x30});
    XpmWriteOptions options = record();
    ASSERT_EQ(host.saveWith(scratchPath("plain.big.xpm"), &options), FLT_SUCCESS);
    EXPECT_EQ(host.file(), "/* XPM */\nstatic char *plain[] = {\n\"2 1 1 1\",\n\". c #302010\",\n\"..\"\n};\n");
}

// A given text of the key that gives the line's color is written where X11 reading of
// it gives that color; otherwise c is the color itself and the other keys stay.
TEST_F(StandardSaver, TheirTextsWhereTheyReadAsThePixels) {
    struct Case {
        uint32_t color;  // 0xAARRGGBB of the image's one color
        // In the order of the FLT_KEY constants: c, m, g4, g, s. Keys left out of a case are null,
        // which means not given.
        const char *keys[FLT_KEY_COUNT];
        const char *line;
    };
    // A four-digit component counts by its high byte, so #112233445566 reads as 11 33 55. A
    // one-digit one is the high digit, so #F00 is F0 00 00 and fits the color F00000 but not
    // FF0000. Without c, the key g goes before g4 and g4 before m: white under m is enough alone,
    // but not beside a black g4. The symbol s gives no color. An alpha of 0 means None whatever
    // the other bytes hold.
    const Case cases[] = {
        {0xFFFF0000, {"red"}, "\". c red\","},
        {0xFFFF0000, {"Red"}, "\". c Red\","},
        {0xFFF4A460, {"sandy   brown"}, "\". c sandy brown\","},
        {0xFF112233, {"#112233"}, "\". c #112233\","},
        {0xFF113355, {"#112233445566"}, "\". c #112233445566\","},
        {0xFFF00000, {"#F00"}, "\". c #F00\","},
        {0xFFFF0000, {"#F00"}, "\". c #FF0000\","},
        {0xFF00FF00, {"red"}, "\". c #00FF00\","},
        {0x00000000, {"none"}, "\". c none\","},
        {0x00123456, {"red"}, "\". c None\","},
        {0xFFFF0000, {"None"}, "\". c #FF0000\","},
        {0xFFFFFFFF, {nullptr, "white"}, "\". m white\","},
        {0xFFFFFFFF, {nullptr, nullptr, "black", "white"}, "\". g4 black g white\","},
        {0xFFFFFFFF, {nullptr, "black", nullptr, "white"}, "\". m black g white\","},
        {0xFFFFFFFF, {nullptr, "white", "black"}, "\". c #FFFFFF m white g4 black\","},
        {0xFFFFFFFF, {nullptr, nullptr, nullptr, nullptr, "symbol"}, "\". c #FFFFFF s symbol\","},
        {0xFFFFFFFF, {"white", "black", "gray", "black", "sym"}, "\". c white m black g4 gray g black s sym\","},
        // An unknown name reads as red where nothing else of the line gives a color.
        {0xFFFF0000, {"no such color"}, "\". c no such color\","},
        {0xFFFF0000, {"no such color", "red"}, "\". c #FF0000 m red\","},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        FakeHost host(32, 1, 1);
        host.setRow(0, bgra({c.color}));
        XpmWriteColor color{};
        color.value = c.color;
        std::memcpy(color.keys, c.keys, sizeof color.keys);
        XpmWriteOptions options = record();
        options.colors = &color;
        options.colorCount = 1;
        ASSERT_EQ(host.saveWith(scratchPath("text.xpm"), &options), FLT_SUCCESS);
        EXPECT_EQ(linesOf(host.file())[3], c.line);
    }
}

// The fewest characters per pixel the colors need, the writer's codes passing over the
// host's; 91 codes of one character.
TEST_F(StandardSaver, CodesOfTheFewestCharacters) {
    struct Case {
        uint32_t colors;
        const char *given;  // the first color's code, or null
        std::size_t codeLength;
    };
    // The steps lie at 91 and at 91 * 91 = 8281 colors; one color more needs one more character. A
    // given code fixes the length, so abc makes three characters out of three colors. With # or a
    // space given, the writer must find the other 89 or 90 codes without repeating it.
    for (Case c : {Case{1, nullptr, 1}, Case{91, nullptr, 1}, Case{92, nullptr, 2}, Case{8281, nullptr, 2},
                   Case{8282, nullptr, 3}, Case{3, "abc", 3}, Case{90, "#", 1}, Case{91, " ", 1}}) {
        SCOPED_TRACE(format("%u colors", c.colors));
        FakeHost host(32, c.colors, 1);
        std::vector<uint32_t> pixels;
        // Opaque pixels whose low bytes hold k, so the one row has as many different colors as the
        // case asks for.
        for (uint32_t k = 0; k < c.colors; ++k) pixels.push_back(0xFF000000u | k);
        std::vector<uint8_t> row;
        for (uint32_t p : pixels) row.insert(row.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), 0xFF});
        host.setRow(0, row);
        XpmWriteColor color{};
        color.value = pixels[0];
        color.code = c.given;
        XpmWriteOptions options = record();
        options.colors = &color;
        options.colorCount = c.given != nullptr ? 1 : 0;
        ASSERT_EQ(host.saveWith(scratchPath("codes.xpm"), &options), FLT_SUCCESS);
        const std::vector<std::string> lines = linesOf(host.file());
        EXPECT_EQ(lines[2], format("\"%u 1 %u %zu\",", c.colors, c.colors, c.codeLength));
        // Every code differs from every other, and each has the file's length.
        std::set<std::string> codes;
        for (uint32_t k = 0; k < c.colors; ++k) {
            const std::string &line = lines[3 + k];
            // An ASSERT, because the code cut out on the next step means nothing if the line is
            // not laid out as expected.
            ASSERT_EQ(line.substr(1 + c.codeLength, 3), " c ") << line;
            codes.insert(line.substr(1, c.codeLength));
        }
        EXPECT_EQ(codes.size(), c.colors);
        if (c.given != nullptr) {
            EXPECT_EQ(lines[3].substr(1, c.codeLength), c.given);
        }
        // One code per pixel and the two quotes. This row is the last one, so it has no comma.
        EXPECT_EQ(lines[3 + c.colors].size(), c.colors * c.codeLength + 2);
    }
}

TEST_F(StandardSaver, RefusedRecordsNameThePartBeforeAnyFile) {
    // Static storage lets the lambdas below name this array without capturing it; with a capture
    // they would no longer convert to the plain function pointer in Case.
    static const char *const kLines[] = {"ok", "XPMENDEXT"};
    struct Case {
        const char *what;
        void (*change)(XpmWriteOptions &, XpmWriteColor *, XpmWriteExtension &);
        // The answer expected in refusedField and refusedIndex. The index is that of the color,
        // comment or extension at fault. Where two colors clash, by code, code length or value, it
        // is that of the later one.
        uint32_t field, index;
    };
    const Case cases[] = {
        {"an unknown flag", [](auto &o, auto *, auto &) { o.flags = 0x2; }, FLT_WRITE_FIELD_RECORD, 0},
        {"an empty code", [](auto &, auto *c, auto &) { c[1].code = ""; }, FLT_WRITE_FIELD_CODE, 1},
        {"codes of two lengths", [](auto &, auto *c, auto &) { c[0].code = "ab", c[1].code = "abc"; },
         FLT_WRITE_FIELD_CODE, 1},
        {"a duplicate code", [](auto &, auto *c, auto &) { c[0].code = "xy", c[2].code = "xy"; }, FLT_WRITE_FIELD_CODE,
         2},
        {"a quote in a code", [](auto &, auto *c, auto &) { c[0].code = "a\""; }, FLT_WRITE_FIELD_CODE, 0},
        {"a backslash in a code", [](auto &, auto *c, auto &) { c[0].code = "\\a"; }, FLT_WRITE_FIELD_CODE, 0},
        {"a tab in a code", [](auto &, auto *c, auto &) { c[0].code = "a\t"; }, FLT_WRITE_FIELD_CODE, 0},
        {"a code of 8 characters", [](auto &, auto *c, auto &) { c[0].code = "abcdefgh"; }, FLT_WRITE_FIELD_CODE, 0},
        {"codes too short for the colors", [](auto &, auto *c, auto &) { c[0].code = "a"; }, FLT_WRITE_FIELD_CODE, 0},
        {"an empty text", [](auto &, auto *c, auto &) { c[2].keys[FLT_KEY_S] = ""; }, FLT_WRITE_FIELD_KEY, 2},
        {"a text of spaces", [](auto &, auto *c, auto &) { c[2].keys[FLT_KEY_M] = "  "; }, FLT_WRITE_FIELD_KEY, 2},
        {"a key word in a text", [](auto &, auto *c, auto &) { c[1].keys[FLT_KEY_S] = "top g4 x"; },
         FLT_WRITE_FIELD_KEY, 1},
        {"a quote in a text", [](auto &, auto *c, auto &) { c[1].keys[FLT_KEY_C] = "re\"d"; }, FLT_WRITE_FIELD_KEY, 1},
        {"a line feed in a text", [](auto &, auto *c, auto &) { c[0].keys[FLT_KEY_G] = "a\nb"; }, FLT_WRITE_FIELD_KEY,
         0},
        {"a color the image lacks", [](auto &, auto *c, auto &) { c[1].value = 0xFF123456; }, FLT_WRITE_FIELD_COLOR, 1},
        {"a color twice", [](auto &, auto *c, auto &) { c[2].value = c[0].value; }, FLT_WRITE_FIELD_COLOR, 2},
        {"a name of a digit first", [](auto &o, auto *, auto &) { o.arrayName = "1icon"; }, FLT_WRITE_FIELD_NAME, 0},
        {"a name with a period", [](auto &o, auto *, auto &) { o.arrayName = "icon.xpm"; }, FLT_WRITE_FIELD_NAME, 0},
        {"a keyword for a name", [](auto &o, auto *, auto &) { o.arrayName = "static"; }, FLT_WRITE_FIELD_NAME, 0},
        {"an empty name", [](auto &o, auto *, auto &) { o.arrayName = ""; }, FLT_WRITE_FIELD_NAME, 0},
        {"a comment that ends itself", [](auto &o, auto *, auto &) { o.comments[2] = "a */ b"; },
         FLT_WRITE_FIELD_COMMENT, 2},
        {"an extension's line that ends them", [](auto &, auto *, auto &e) { e.lines = kLines, e.lineCount = 2; },
         FLT_WRITE_FIELD_EXTENSION, 0},
        {"an extension without a name", [](auto &, auto *, auto &e) { e.name = " "; }, FLT_WRITE_FIELD_EXTENSION, 0},
        {"an extension's name with a quote", [](auto &, auto *, auto &e) { e.name = "a\"b"; },
         FLT_WRITE_FIELD_EXTENSION, 0},
    };
    for (int bits : {32, 8}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(format("%d bits: %s", bits, c.what));
            // Three colors: 0xFF000000 + k at 32 bits, palette entries 0 to 2 at 8.
            const bool shortCodes = std::string(c.what) == "codes too short for the colors";
            // 100 colors are more than the 91 codes of one character, so the given code a is too
            // short for them. With 3 colors it would be accepted.
            const uint32_t colorCount = shortCodes ? 100 : 3;
            FakeHost host(bits, colorCount, 1, bits == 8 ? std::min<uint32_t>(colorCount, 256) : 0);
            std::vector<uint8_t> row;
            for (uint32_t k = 0; k < colorCount; ++k) {
                if (bits == 8)
                    row.push_back(static_cast<uint8_t>(k));
                else
                    row.insert(row.end(), {static_cast<uint8_t>(k), 0, 0, 0xFF});
            }
            if (bits == 8 && shortCodes) continue;  // a palette holds fewer colors than 1-character codes
            host.setRow(0, row);
            XpmWriteColor colors[3] = {};
            for (uint32_t k = 0; k < 3; ++k) colors[k].value = bits == 8 ? k : 0xFF000000u | k;
            XpmWriteExtension extension{"ext", nullptr, 0};
            XpmWriteOptions options = record();
            options.colors = colors;
            options.colorCount = 3;
            options.extensions = &extension;
            options.extensionCount = 1;
            c.change(options, colors, extension);
            // At 8 bits a color's value is a palette index, so the values set for 32 bits are
            // replaced: 7 lies outside the palette of 3 entries, and the value of the first color
            // stands for the duplicate.
            if (bits == 8 && c.field == FLT_WRITE_FIELD_COLOR)
                colors[c.index].value = c.index == 1 ? 7 : colors[0].value;
            // A value the saver does not answer with here, so the check below shows that the field
            // was written and not merely left alone.
            options.refusedField = 99;
            const std::string path = scratchPath("refused.xpm");
            ASSERT_EQ(host.saveWith(path, &options), FLT_INVALID_PARAMETER);
            EXPECT_EQ(options.refusedField, c.field);
            EXPECT_EQ(options.refusedIndex, c.index);
            EXPECT_FALSE(fileExists(path));
            // Only a color of the image's pixels needs a look at them first.
            const bool gathered = bits == 32 && (c.field == FLT_WRITE_FIELD_COLOR || shortCodes);
            // The code length joins the colors here because it depends on how many different
            // colors the pixels have. At 8 bits the palette answers both questions, so no rows are
            // begun.
            EXPECT_EQ(countOf(host.calls, "begin"), gathered ? 1 : 0);
            EXPECT_EQ(host.endCalls(), gathered ? 1 : 0);
        }
    }
}

TEST_F(StandardSaver, RefusesWhatFltSaveRefuses) {
    XpmWriteOptions options = record();
    EXPECT_EQ(fltSaveWith(nullptr, &options), FLT_INVALID_PARAMETER);
    FakeHost host(32, 1, 1);
    EXPECT_EQ(host.saveWith(scratchPath("x.xpm"), nullptr), FLT_INVALID_PARAMETER);
    // One byte short of the full record is enough for a refusal. The record is built anew
    // afterwards, so the depths below are refused for themselves and not for the size.
    options.size = sizeof options - 1;
    options.refusedField = 99;
    EXPECT_EQ(host.saveWith(scratchPath("x.xpm"), &options), FLT_INVALID_PARAMETER);
    EXPECT_EQ(options.refusedField, 99u);  // a record too short for its own answer
    options = record();
    for (int bits : {1, 4, 15}) {
        FakeHost odd(bits, 1, 1, 2);
        EXPECT_EQ(odd.saveWith(scratchPath("x.xpm"), &options), FLT_UNSUPPORTED_FORMAT);
    }
    EXPECT_FALSE(fileExists(scratchPath("x.xpm")));
    EXPECT_TRUE(host.calls.empty());
}

// A direct-color image is read twice, each pass begun and ended; rowParamA goes on from
// what each beginGetRows left.
TEST_F(StandardSaver, TwoPassesOverTheRowsEachPaired) {
    FakeHost host(24, 2, 3);
    host.bitmap.rowOrder = 0;
    XpmWriteOptions options = record();
    // 0xA1 is the row parameter the first pass starts with. beginGetRows leaves 0xA2 there, and
    // the second pass has to begin with that, not with 0xA1 again.
    ASSERT_EQ(host.saveWith(scratchPath("passes.xpm"), &options, 0xA1), FLT_SUCCESS);
    std::vector<std::string> pass = {
        "begin bitmap=1 bpp=24 A=%x buffer=null count=1 B=b0 C=c1",
        "get bitmap=1 ctx=c0 buffer=1 row=2 count=1 A=a2 B=b0 C=c1 extra=e0",
        "get bitmap=1 ctx=c0 buffer=1 row=1 count=1 A=a2 B=b0 C=c1 extra=e0",
        "get bitmap=1 ctx=c0 buffer=1 row=0 count=1 A=a2 B=b0 C=c1 extra=e0",
    };
    // Two passes of five calls: begin, three rows and end. The second pass therefore starts at
    // index 5, and both fetch the rows from 2 down to 0, as the bitmap is bottom-up.
    ASSERT_EQ(host.calls.size(), 10u);
    EXPECT_EQ(host.calls[0], format(pass[0].c_str(), 0xA1));
    EXPECT_EQ(host.calls[5], format(pass[0].c_str(), 0xA2));
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(host.calls[k], pass[k]);
        EXPECT_EQ(host.calls[5 + k], pass[k]);
    }
    // The first pass ends before the file is opened; the second with it open.
    EXPECT_EQ(host.calls[4], "end bitmap=1 ctx=c0 A=a2 buffer=1 extra=e0 open=0");
    EXPECT_EQ(host.calls[9], "end bitmap=1 ctx=c0 A=a2 buffer=1 extra=e0 open=1");
    EXPECT_EQ(host.storedParamA, 0xA2u);
}

TEST_F(StandardSaver, FailedRowsEndTheirPass) {
    struct Case {
        int bits;
        int32_t beginResult;
        int failRow;
        int throwing;
        StatusCode status;
        int begins, ends;
        bool file;
    };
    // A direct-color image fails in its first pass, before the file is opened, so no file is left.
    // A palette image has its one pass with the file already open, so the file exists. A failed
    // begin, -5 or 0, is returned as it is and gets no end; a failed or throwing row is ended
    // once.
    for (Case c : {Case{32, -5, -1, 0, -5, 1, 0, false}, Case{8, 0, -1, 0, 0, 1, 0, true},
                   Case{32, 1, 1, 0, FLT_FAILURE, 1, 1, false}, Case{8, 1, 1, 0, FLT_FAILURE, 1, 1, true},
                   Case{24, 1, 0, 1, FLT_FAILURE, 1, 1, false}}) {
        SCOPED_TRACE(format("%d bits, begin %d, failing row %d", c.bits, c.beginResult, c.failRow));
        FakeHost host(c.bits, 2, 2, c.bits == 8 ? 2 : 0);
        host.beginResult = c.beginResult;
        host.failRow = c.failRow;
        host.throwInGetRows = c.throwing != 0;
        XpmWriteOptions options = record();
        const std::string path = scratchPath(format("failed%d.xpm", c.bits));
        EXPECT_EQ(host.saveWith(path, &options), c.status);
        EXPECT_EQ(countOf(host.calls, "begin"), c.begins);
        EXPECT_EQ(host.endCalls(), c.ends);
        EXPECT_EQ(fileExists(path), c.file);
        // The path depends on the depth alone, and two depths occur twice, so a file left by one
        // case must not be found by a later one.
        std::filesystem::remove(fsPath(path));
    }
}

// Rows that change between the passes bring a color without a line: a failure, never a
// wrong pixel.
TEST_F(StandardSaver, RowsThatChangeBetweenThePassesFail) {
    FakeHost host(32, 1, 1);
    host.setRow(0, bgra({0xFF010203}));
    XpmWriteOptions options = record();
    // The callback has to be a plain function pointer, so the lambda cannot capture the host and
    // reaches it through this static pointer.
    static FakeHost *changing;
    changing = &host;
    SaveRequest request{};
    std::u16string name = u16(scratchPath("changing.xpm"));
    request.fileName = name.c_str();
    request.bitmap = &host.bitmap;
    request.beginGetRows = [](BitmapDesc *b, uint32_t *ctx, int32_t bpp, uint32_t *a, uint8_t **buf, uint32_t n,
                              uint32_t pb, uint32_t pc, uint32_t *extra) {
        // The first pass turns the blue byte 03 into FC and collects the color 0102FC. The second
        // turns it back to 03, and 010203 has no color line to be written with.
        changing->pixels[0] ^= 0xFF;  // every pass sees other pixels
        return FakeHost::begin(b, ctx, bpp, a, buf, n, pb, pc, extra);
    };
    request.getRows = &FakeHost::get;
    request.endGetRows = &FakeHost::end;
    // The request is filled in by hand and given straight to fltSaveWith, so the host that the
    // static callbacks work on has to be set here.
    FakeHost::current = &host;
    EXPECT_EQ(fltSaveWith(&request, &options), FLT_FAILURE);
    // Both passes were begun, so both are ended, the failing one included.
    EXPECT_EQ(host.endCalls(), 2);
}

// Read back as X11 reads them: a 32-bit image of more than 256 colors with None comes
// back pixel for pixel (None in the None color); a 16-bit image's colors widened, so
// that cut to 5 bits again they are its pixels.
TEST_F(StandardSaver, ReadBackAsX11ReadsThem) {
    for (int bits : {32, 16}) {
        SCOPED_TRACE(format("%d bits", bits));
        const uint32_t width = 40, height = 20;
        FakeHost host(bits, width, height);
        for (uint32_t i = 0; i < width * height; ++i) {
            // The unsigned product wraps, which spreads neighboring values of i widely and gives
            // the same pixels on every run.
            const uint32_t v = i * 2654435761u >> 7;
            if (bits == 32) {
                // Every 97th pixel, 0 included, has an alpha of 0 and varied color bytes, 9 of the
                // 800 in all; they must still share one line of None. The others come from at most
                // 600 opaque colors. Large products reach past 24 bits, but those bits fall on the
                // alpha byte, which is already all ones.
                const uint32_t color = i % 97 == 0 ? (v & 0x00FFFFFF) : (0xFF000000u | (v % 600) * 0x010307u);
                std::memcpy(&host.pixels[4 * i], &color, 4);
            } else {
                host.pixels[2 * i] = static_cast<uint8_t>(v);
                host.pixels[2 * i + 1] = static_cast<uint8_t>(v >> 8);
            }
        }
        XpmWriteOptions options = record();
        const std::string path = scratchPath("back.xpm");
        ASSERT_EQ(host.saveWith(path, &options), FLT_SUCCESS);
        XpmReadOptions read = readOptions(FLT_READ_X11);
        LoadCapture capture;
        capture.rowBytes = width * 4;
        ASSERT_EQ(loadInto(path, capture, &read), FLT_SUCCESS);
        EXPECT_EQ(read.bitsPerPixel, 32u);
        EXPECT_EQ(read.unknownCount, 0u);
        ASSERT_EQ(capture.rows.size(), height);
        for (uint32_t i = 0; i < width * height; ++i) {
            const uint8_t *got = &capture.rows[i / width][4 * (i % width)];
            if (bits == 32) {
                uint32_t want;
                std::memcpy(&want, &host.pixels[4 * i], 4);
                // The color bytes of a transparent pixel are not kept: it comes back as the None
                // color with an alpha of 0.
                if ((want >> 24) == 0) want = FLT_NONE_BLUE | FLT_NONE_GREEN << 8 | FLT_NONE_RED << 16;
                uint32_t back;
                std::memcpy(&back, got, 4);
                ASSERT_EQ(back, want) << "pixel " << i;
            } else {
                const uint32_t v = host.pixels[2 * i] | host.pixels[2 * i + 1] << 8;
                // A 16-bit pixel holds blue in its low 5 bits, then green, then red. Widening
                // keeps these as the top bits of a byte, so a shift by 3 gives them back. Bit 15
                // is ignored, and the pixel is opaque whether it is set or not.
                ASSERT_EQ(got[0] >> 3, v & 31) << "pixel " << i;
                ASSERT_EQ(got[1] >> 3, v >> 5 & 31) << "pixel " << i;
                ASSERT_EQ(got[2] >> 3, v >> 10 & 31) << "pixel " << i;
                ASSERT_EQ(got[3], 255) << "pixel " << i;
            }
        }
        const std::string text = host.file();
        // The first and last match coincide when there is one line of None. At 16 bits there is
        // none, and both searches return npos.
        EXPECT_EQ(text.find(" c None"), text.rfind(" c None")) << "at most one line of None";
    }
}

// Two palette entries of None share one line.
TEST_F(StandardSaver, OneLineOfNone) {
    FakeHost host(8, 4, 1, 4);
    // Only the reserved byte changes, so None follows from this flag here, not from the entry's
    // color as in fltSave.
    for (int k : {1, 3}) host.bitmap.palette[k].reserved = FLT_PALETTE_NONE;
    host.setRow(0, {0, 1, 2, 3});
    XpmWriteOptions options = record();
    ASSERT_EQ(host.saveWith(scratchPath("none.xpm"), &options), FLT_SUCCESS);
    const std::vector<std::string> lines = linesOf(host.file());
    EXPECT_EQ(lines[2], "\"4 1 3 1\",");
    EXPECT_EQ(lines[4], "\"# c None\",");
    // Entry 3 is written with the code of entry 1, so entry 2 takes the third code, a, and the
    // values line counts 3 colors for 4 entries.
    EXPECT_EQ(lines[6], "\".#a#\"");
}

}  // namespace
