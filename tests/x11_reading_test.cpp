// x11_reading_test.cpp: fltInfoWith and fltLoadWith: the options record's checks and
// answers, and X11 reading: its names, keys, hexadecimal forms, None, rows without
// commas, files of more than 256 colors in 32 bits, the probe's depths, and every
// kernel call failing in turn.
#include "support/file_info.h"
#include "support/load_capture.h"
#include "support/read_options.h"
#include "support/test_support.h"

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using namespace testsupport;

namespace {

// Adds nothing to KernelTest. It gives these tests their own suite name, while the handles and
// blocks they use stay under the base fixture's checks.
class X11Reading : public KernelTest {};

// A load with the options; rowBytes as the caller gives it.
LoadCapture loadWith(const std::string &text, XpmReadOptions &options, std::size_t rowBytes) {
    // The capture must know rowBytes before the load starts, since rows are stored while it runs.
    // The options come in by reference because the load writes its answers (depth, unknown names)
    // into the caller's record, where the tests read them afterwards.
    LoadCapture c;
    c.rowBytes = rowBytes;
    loadInto(fixture("x11.xpm", text), c, &options);
    return c;
}

// {red, green, blue, reserved} of every palette entry the load stored.
std::vector<std::vector<int>> paletteWithMarks(const LoadCapture &c) {
    std::vector<std::vector<int>> out;
    // A 32-bit load stores no palette and leaves colorCount at kUntouched. Without the first
    // condition the loop would take that marker for a real count and run past the palette. Such a
    // load gives an empty list here.
    for (uint32_t k = 0; c.bitmap.colorCount != LoadCapture::kUntouched && k < c.bitmap.colorCount; ++k) {
        const PaletteEntry &e = c.bitmap.palette[k];
        out.push_back({e.red, e.green, e.blue, e.reserved});
    }
    return out;
}

TEST_F(X11Reading, TheRecordIsCheckedFirst) {
    const std::string path = fixture("record.xpm", xpmText("1 1 1 1", {"a c red", "a"}));
    std::u16string name = u16(path);
    BitmapDesc bitmap{};
    LoadRequest load{};
    load.fileName = name.c_str();
    load.bitmap = &bitmap;
    int32_t handle = openFile(path, KRN_OPEN_READ);
    ASSERT_GT(handle, 0);
    FileInfo info{};
    InfoRequest probe{};
    probe.fileHandle = handle;
    probe.fileInfo = &info;

    // A good record paired with a null request, then a good request paired with a null record:
    // each call has a single fault, so the refusal can only come from that argument.
    XpmReadOptions good = readOptions(FLT_READ_X11);
    EXPECT_EQ(fltInfoWith(nullptr, &good), FLT_INVALID_PARAMETER);
    EXPECT_EQ(fltLoadWith(nullptr, &good), FLT_INVALID_PARAMETER);
    EXPECT_EQ(fltInfoWith(&probe, nullptr), FLT_INVALID_PARAMETER);
    EXPECT_EQ(fltLoadWith(&load, nullptr), FLT_INVALID_PARAMETER);
    struct Bad {
        uint32_t size, flags;
    };
    // The first two records are too small, by one byte and altogether. The last two have a full
    // size but a flag bit that is refused, once alone and once beside FLT_READ_X11, so a known bit
    // does not excuse an unknown one.
    for (Bad bad : {Bad{FLT_READ_OPTIONS_MIN_SIZE - 1, FLT_READ_X11}, Bad{0, 0}, Bad{sizeof good, 4},
                    Bad{sizeof good, FLT_READ_X11 | 0x80000000u}}) {
        XpmReadOptions options = readOptions(bad.flags);
        options.size = bad.size;
        // The copy is taken after size and flags are set, so the byte comparison below covers the
        // whole record: a refused call must not even clear the answer fields.
        const XpmReadOptions before = options;
        EXPECT_EQ(fltInfoWith(&probe, &options), FLT_INVALID_PARAMETER) << bad.size << " " << bad.flags;
        EXPECT_EQ(fltLoadWith(&load, &options), FLT_INVALID_PARAMETER) << bad.size << " " << bad.flags;
        EXPECT_EQ(std::memcmp(&options, &before, sizeof options), 0) << "the record was written";
    }
    // No probe has succeeded up to here, so the zero from the initializer must still stand after
    // the refused calls. The successful probe below fills info, so this check has to come before
    // it.
    EXPECT_EQ(info.format, 0u) << "FileInfo was written";
    // A record larger than this header's is taken; its bytes behind ours stay.
    struct Larger {
        XpmReadOptions options;
        uint32_t later;
    } larger;
    larger.options = readOptions(FLT_READ_X11);
    // size announces the whole larger struct, which is how a host built against a longer record
    // would call. The call must fill in the fields it knows (8 bits for this file of one color)
    // and leave the value in later alone.
    larger.options.size = sizeof larger;
    larger.later = 0x12345678u;
    EXPECT_EQ(fltInfoWith(&probe, &larger.options), FLT_SUCCESS);
    EXPECT_EQ(larger.options.bitsPerPixel, 8u);
    EXPECT_EQ(larger.later, 0x12345678u);
    EXPECT_EQ(krnClose(handle), 0);
}

// Without FLT_READ_X11 the entry points with options read as the contract does, and
// report the depth.
TEST_F(X11Reading, WithoutTheSwitchTheContractsReadingComesBack) {
    // The texts cover names the two readings treat differently, two rows with no comma between
    // them, and a file that announces 300 colors but has no color line. The loop compares statuses
    // with each other instead of naming one, so a refusal has to match as well.
    const std::vector<std::string> texts = {
        xpmText("3 2 3 1", {"a c gray", "b c None", "c c sandy brown", "abc", "cba"}),
        "/* XPM */\nstatic char *x[] = {\n\"2 2 2 1\",\n\"a c #FF0000\",\n\"b c navy\",\n\"ab\"\n\"ba\"\n};\n",
        xpmText("2 1 300 1", {}),
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        LoadCapture contract;
        contract.rowBytes = 2;
        loadInto(fixture("same.xpm", text), contract);
        XpmReadOptions options = readOptions(0);
        LoadCapture with = loadWith(text, options, 2);
        EXPECT_EQ(with.status, contract.status);
        EXPECT_EQ(with.rows, contract.rows);
        // A byte comparison takes in the palette and also the fields a load leaves alone. It works
        // because both captures start out the same.
        EXPECT_EQ(std::memcmp(&with.bitmap, &contract.bitmap, sizeof with.bitmap), 0);
        EXPECT_EQ(options.unknownCount, 0u);
        EXPECT_EQ(options.unknownNamesUsed, 0u);
    }
    XpmReadOptions options = readOptions(0);
    // This file shows which reading was used. Without the switch gray is 126 and "sandy brown"
    // comes back as red; in X11 reading the same specifications give 190 and 244, 164, 96, as
    // kPaletteCases expects.
    const LoadCapture c = loadWith(texts[0], options, 3);
    EXPECT_EQ(options.bitsPerPixel, 8u);
    // None is marked only in X11 reading: the contract's palette is blue, green, red, 0.
    EXPECT_EQ(paletteWithMarks(c),
              (std::vector<std::vector<int>>{{126, 126, 126, 0}, {178, 192, 220, 0}, {255, 0, 0, 0}}));
}

// FLT_READ_MATCH_BITMAP: a file that is not the size and depth the host's bitmap was
// made for delivers no row, in either reading; one that is loads as without the bit.
TEST_F(X11Reading, AFileUnlikeTheBitmapDeliversNoRow) {
    const std::string palette = xpmText("3 2 2 1", {"a c red", "b c None", "abb", "bba"});
    std::vector<std::string> many = {};
    // Codes count in base 94 from '!', so color 0 is "!!", color 1 is !" and color 94 is "! with
    // the quote mark first. The color depends on k % 16: color 1 is #000010, and color 17 has the
    // same value under another code.
    for (int k = 0; k < 300; ++k)
        many.push_back(std::string(1, static_cast<char>('!' + k / 94)) + static_cast<char>('!' + k % 94) + " c #0000" +
                       "0123456789abcdef"[k % 16] + "0");
    // One row of three pixels, colors 0, 1 and 2. The second code contains a quote mark, so the
    // row can only be read by counting characters, not by stopping at the first quote.
    many.push_back("!!!\"!#");
    const std::string standard = xpmText("3 1 300 2", many);
    struct Case {
        const std::string *text;
        uint32_t flags;
        uint32_t width;
        int32_t height, bits;
        StatusCode status;
    };
    // Each FLT_FAILURE case differs from the file in just one of width, height or depth, and the
    // height is tried both too small and too large. The same 300-color text counts as 32 bits with
    // FLT_READ_X11 and as 16 without it, so the flag decides which bitmap matches.
    for (const Case &k : {Case{&palette, FLT_READ_MATCH_BITMAP, 3, 2, 8, FLT_SUCCESS},
                          Case{&palette, FLT_READ_MATCH_BITMAP | FLT_READ_X11, 3, 2, 8, FLT_SUCCESS},
                          Case{&palette, FLT_READ_MATCH_BITMAP, 2, 2, 8, FLT_FAILURE},
                          Case{&palette, FLT_READ_MATCH_BITMAP | FLT_READ_X11, 3, 1, 8, FLT_FAILURE},
                          Case{&palette, FLT_READ_MATCH_BITMAP, 3, 3, 8, FLT_FAILURE},
                          Case{&palette, FLT_READ_MATCH_BITMAP | FLT_READ_X11, 3, 2, 32, FLT_FAILURE},
                          Case{&standard, FLT_READ_MATCH_BITMAP | FLT_READ_X11, 3, 1, 32, FLT_SUCCESS},
                          Case{&standard, FLT_READ_MATCH_BITMAP | FLT_READ_X11, 3, 1, 8, FLT_FAILURE},
                          // By the contract's rules the file has the direct-color layout
                          // of 16 bits: it passes the check, then its pixels do not fit.
                          Case{&standard, FLT_READ_MATCH_BITMAP, 3, 1, 16, FLT_CORRUPT_DATA},
                          Case{&standard, FLT_READ_MATCH_BITMAP, 3, 1, 32, FLT_FAILURE}}) {
        SCOPED_TRACE(testing::Message() << k.flags << " " << k.width << " x " << k.height << " x " << k.bits);
        LoadCapture c;
        // The row length follows the bitmap the case describes, not the file: 3 pixels at 32 bits
        // make 12 bytes.
        c.rowBytes = k.width * static_cast<std::size_t>(k.bits / 8);
        // The load compares the file with these fields, so they have to be filled in before it
        // runs. loadWith starts from a fresh capture and cannot pass them on, which is why this
        // test calls loadInto itself.
        c.bitmap.width = k.width;
        c.bitmap.height = k.height;
        c.bitmap.bitsPerPixel = k.bits;
        XpmReadOptions options = readOptions(k.flags);
        loadInto(fixture("match.xpm", *k.text), c, &options);
        EXPECT_EQ(c.status, k.status);
        if (k.status == FLT_SUCCESS) {
            EXPECT_EQ(c.rows.size(), static_cast<std::size_t>(k.height));
        } else {
            EXPECT_TRUE(c.rows.empty());
            EXPECT_EQ(c.bitmap.colorCount, LoadCapture::kUntouched) << "a palette was stored";
        }
    }
}

// One file of the palette test. Color line k belongs to pixel k of the single row, and palette[k]
// is what that line must load as.
struct PaletteCase {
    const char *name;
    std::vector<std::string> colorLines;
    std::vector<std::vector<int>> palette;  // red, green, blue, reserved
    uint32_t unknown;                       // specifications X11 does not know
};

// Lines without a usable color load as red, while refused # forms take the contract's color and
// still count as unknown. In the accepted forms the leading digits of each component count: #FFF
// gives 0xF0 = 240 for each, #FFF000888 gives FF, 00, 88 = 255, 0, 136, and #123456789ABC gives
// 12, 56, 9A. Words of a name are joined by one space, so "pale turquoise   4" becomes "pale
// turquoise 4", which is unknown although PaleTurquoise4 is a color.
const PaletteCase kPaletteCases[] = {
    {"names whose values differ",
     {"a c gray", "b c navy", "c c ForestGreen", "d c GOLD"},
     {{190, 190, 190, 0}, {0, 0, 128, 0}, {34, 139, 34, 0}, {255, 215, 0, 0}},
     0},
    {"names the contract lacks",
     {"a c DarkBlue", "b c blue4", "c c wheat2", "d c DarkGrey"},
     {{0, 0, 139, 0}, {0, 0, 139, 0}, {238, 216, 174, 0}, {169, 169, 169, 0}},
     0},
    {"names of several words, joined by one space",
     {"a c sandy brown", "b c pale\tturquoise", "c c light blue m black", "d c pale turquoise   4",
      "e c PaleTurquoise4"},
     {{244, 164, 96, 0}, {175, 238, 238, 0}, {173, 216, 230, 0}, {255, 0, 0, 0}, {102, 139, 139, 0}},
     1},
    {"names of 63 letters that fold to one",
     {"a c " + std::string(63, 'Q'), "b c " + std::string(63, 'q')},
     {{255, 0, 0, 0}, {255, 0, 0, 0}},
     1},
    {"c wins, then g, g4, m; the last of one key",
     {"a m white c red", "b m white g #0000FF g4 #00FF00", "c m white g4 #00FF00", "d s sym m #123456",
      "e c red c blue"},
     {{255, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {0x12, 0x34, 0x56, 0}, {0, 0, 255, 0}},
     0},
    {"words that look like keys behind a key", {"a c s", "b s c c green"}, {{255, 0, 0, 0}, {0, 255, 0, 0}}, 1},
    {"the hexadecimal lengths",
     {"a c #FFF", "b c #FFF000888", "c c #123456789ABC", "d c #ff8000"},
     {{240, 240, 240, 0}, {255, 0, 136, 0}, {0x12, 0x56, 0x9A, 0}, {255, 128, 0, 0}},
     0},
    {"# forms X11 refuses keep the contract's colors",
     {"a c #FFFF", "b c #GG0000", "c c #1234567", "d c #GGGGHHHHIIII", "e c #0000FF x4"},
     {{128, 128, 128, 0}, {0, 0, 0, 0}, {128, 128, 128, 0}, {0, 0, 0, 0}, {128, 128, 128, 0}},
     5},
    {"a value X11 cannot use falls back to the line's next key, c then g, g4, m",
     {"a c nosuchcolor m white", "b c #12345 g4 black", "c c bad g bad g4 bad m #123456", "d c bad g bad", "e s edge",
      "f m None c bad"},
     {{255, 255, 255, 0},
      {0, 0, 0, 0},
      {0x12, 0x34, 0x56, 0},
      {255, 0, 0, 0},
      {255, 0, 0, 0},
      {178, 192, 220, FLT_PALETTE_NONE}},
     1},
    {"None told apart from its color",
     {"a c None", "b c #B2C0DC", "c c none", "d c NONE m black"},
     {{178, 192, 220, FLT_PALETTE_NONE},
      {178, 192, 220, 0},
      {178, 192, 220, FLT_PALETTE_NONE},
      {178, 192, 220, FLT_PALETTE_NONE}},
     0},
    {"the contract's own names, and unknown ones",
     {"a c Transparent", "b c MediumGoldenrod", "c c bogus", "d c Bogus", "e c no such color"},
     {{0, 0, 1, 0}, {209, 193, 102, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}},
     2},
};

TEST_F(X11Reading, PaletteFiles) {
    for (const PaletteCase &pc : kPaletteCases) {
        SCOPED_TRACE(pc.name);
        XpmReadOptions options = readOptions(FLT_READ_X11);
        LoadCapture c = loadWith(rowOfColorLines(pc.colorLines), options, pc.colorLines.size());
        ASSERT_EQ(c.status, FLT_SUCCESS);
        EXPECT_EQ(paletteWithMarks(c), pc.palette);
        // The expected pixels are 0, 1, 2 and so on, even where two lines give the same color.
        // Equal colors must therefore keep separate palette entries: the two names of 63 letters
        // both load as red but stay indexes 0 and 1.
        std::vector<uint8_t> row;
        for (std::size_t k = 0; k < pc.colorLines.size(); ++k) row.push_back(static_cast<uint8_t>(k));
        EXPECT_EQ(c.rows, (std::vector<std::vector<uint8_t>>{row}));
        EXPECT_EQ(options.bitsPerPixel, 8u);
        // A specification counts when its line finds no color at all. "nosuchcolor" and "#12345"
        // are not counted, because a later key of their lines supplies one. Spellings that differ
        // in case count once, so bogus and Bogus add one together.
        EXPECT_EQ(options.unknownCount, pc.unknown);
    }
}

TEST_F(X11Reading, UnknownSpecificationsAreListedOnceEachWhileTheyFit) {
    // Seven lines give four unknown names: the three spellings of bogus are one, listed as first
    // written, and red is known. The double space in "no  such color" is stored as one.
    const std::string text = rowOfColorLines(
        {"a c bogus", "b c Bogus", "c c no  such color", "d c #12", "e c red", "f c BOGUS", "g c last one"});
    struct Case {
        uint32_t size;
        std::string names;
    };
    // The length is passed because the names are separated by NULs, at which a plain literal would
    // end. With their NULs they take 6 + 14 + 4 + 9 = 33 bytes.
    const std::string all = std::string("bogus\0no such color\0#12\0last one\0", 33);
    // A name is stored whole with its NUL or not at all: 32 bytes are one short for "last one" and
    // leave 24 in use. With 5 bytes bogus does not fit, and although "#12" with its NUL would,
    // nothing is stored: the list ends at the first name that has no room.
    for (const Case &k : {Case{64, all}, Case{33, all}, Case{32, std::string("bogus\0no such color\0#12\0", 24)},
                          Case{6, std::string("bogus\0", 6)}, Case{5, ""}, Case{0, ""}}) {
        SCOPED_TRACE(k.size);
        // The buffer has one byte more than the size passed on, so the byte behind the names can
        // be checked even when they fill the size exactly, and data() has something to point at
        // when the size is 0.
        std::vector<char> buffer(k.size + 1, '#');
        XpmReadOptions options = readOptions(FLT_READ_X11, k.size ? buffer.data() : nullptr, k.size);
        LoadCapture c = loadWith(text, options, 7);
        ASSERT_EQ(c.status, FLT_SUCCESS);
        EXPECT_EQ(options.unknownCount, 4u);
        EXPECT_EQ(options.unknownNamesUsed, k.names.size());
        EXPECT_EQ(std::string(buffer.data(), k.names.size()), k.names);
        EXPECT_EQ(buffer[k.names.size()], '#') << "a byte behind the names was written";
    }
    // A null buffer with a size: the names are counted and written nowhere.
    XpmReadOptions options = readOptions(FLT_READ_X11, nullptr, 64);
    EXPECT_EQ(loadWith(text, options, 7).status, FLT_SUCCESS);
    EXPECT_EQ(options.unknownCount, 4u);
    EXPECT_EQ(options.unknownNamesUsed, 0u);
    // A NUL inside a name ends it.
    char names[32];
    options = readOptions(FLT_READ_X11, names, sizeof names);
    // The length of 10 keeps the NUL and the letters behind it in the file's text; without it the
    // string would already end at "bo" here.
    EXPECT_EQ(loadWith(rowOfColorLines({std::string("a c bo\0gus", 10)}), options, 1).status, FLT_SUCCESS);
    EXPECT_EQ(std::string(names, options.unknownNamesUsed), std::string("bo\0", 3));
}

TEST_F(X11Reading, RowsEndAtTheirClosingQuote) {
    const std::string head = "/* XPM */\nstatic char *x[] = {\n\"2 3 2 1\",\n\"a c red\"\n\"b c blue\"\n";
    const std::vector<std::vector<uint8_t>> want = {{0, 1}, {1, 0}, {1, 1}};
    // The same three rows in different dress: one per line, run together on one line, and with
    // surplus characters and a comment holding a comma between them. The width of 2 makes the XX
    // of "abXX" surplus. The last text has no closing brace, so the load must be content once its
    // rows are complete.
    for (const std::string &rows : {std::string("\"ab\"\n\"ba\"\n\"bb\"\n};\n"), std::string("\"ab\" \"ba\"\"bb\"}"),
                                    std::string("\"abXX\", /* , */ \"ba\"\n\"bb\"")}) {
        SCOPED_TRACE(rows);
        XpmReadOptions options = readOptions(FLT_READ_X11);
        LoadCapture c = loadWith(head + rows, options, 2);
        EXPECT_EQ(c.status, FLT_SUCCESS);
        EXPECT_EQ(c.rows, want);
    }
}

// Even when no pixel uses the line's code.
TEST_F(X11Reading, ColorLinesWithoutAKeyAreCorrupt) {
    // The word behind the code has to be a key. In "a red c blue" a valid key follows later, but
    // the line is still refused.
    for (const char *line : {"a red", "a", "a  \t", "a red c blue"}) {
        SCOPED_TRACE(line);
        XpmReadOptions options = readOptions(FLT_READ_X11);
        EXPECT_EQ(loadWith(xpmText("1 1 1 1", {line, "a"}), options, 1).status, FLT_CORRUPT_DATA);
        // Here the faulty line comes second and the one pixel uses b, so the failure comes from
        // reading the line and not from looking up a pixel.
        EXPECT_EQ(loadWith(xpmText("1 1 2 1", {"b c red", line, "b"}), options, 1).status, FLT_CORRUPT_DATA);
    }
}

// Codes of two characters for color k of a file of more than 256 colors.
std::string code2(int k) {
    // Two digits in base 62: 0 is "aa", 61 is "a9", 62 is "ba", and 300 = 4 * 62 + 52 is "e0". k
    // must lie between 0 and 3843, or the first index runs past the alphabet. No character here is
    // a quote mark, so the codes cannot be mistaken for the end of a string.
    const char *alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    return {alphabet[k / 62], alphabet[k % 62]};
}

TEST_F(X11Reading, StandardFilesOfMoreThan256ColorsIn32Bits) {
    for (bool withNone : {false, true}) {
        SCOPED_TRACE(withNone);
        const int colors = 300, width = 300;
        std::vector<std::string> lines;
        std::string row;
        for (int k = 0; k < colors; ++k) {
            char spec[16];
            // The color spells out its own index, low byte in red and high byte in green, so a
            // mixed-up lookup shows in the pixels: color 299 is 0x12B and becomes #2B0107.
            std::snprintf(spec, sizeof spec, "#%02X%02X%02X", k & 0xFF, k >> 8, 7);
            lines.push_back(code2(k) + " c " + (withNone && k == 5 ? std::string("None") : std::string(spec)));
        }
        // 7 and 300 share no factor, so the 300 pixels use each color once, out of order: pixel 43
        // is 301 % 300 = color 1, and pixel 215 is color 5, the one that may be None.
        for (int x = 0; x < width; ++x) row += code2((x * 7) % colors);
        lines.push_back(row);
        lines.push_back(row);
        XpmReadOptions options = readOptions(FLT_READ_X11);
        LoadCapture c = loadWith(xpmText("300 2 300 2", lines), options, width * 4);
        ASSERT_EQ(c.status, FLT_SUCCESS);
        EXPECT_EQ(options.bitsPerPixel, 32u);
        EXPECT_EQ(c.bitmap.paletteRef, 0u);
        EXPECT_EQ(c.bitmap.colorCount, LoadCapture::kUntouched);
        ASSERT_EQ(c.rows.size(), 2u);
        std::vector<uint8_t> want;
        // Pixels are stored blue, green, red and then a fourth byte, 255 for a color and 0 for
        // None. Color 299 is therefore 7, 1, 43, 255. That last byte is what tells None apart
        // here, as there is no palette to mark it in.
        for (int x = 0; x < width; ++x) {
            const int k = (x * 7) % colors;
            if (withNone && k == 5)
                want.insert(want.end(), {FLT_NONE_BLUE, FLT_NONE_GREEN, FLT_NONE_RED, 0});
            else
                want.insert(want.end(), {7, static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k & 0xFF), 255});
        }
        EXPECT_EQ(c.rows[0], want);
        EXPECT_EQ(c.rows[1], want);
    }
}

// Files of 257 colors, a standard file in 32 bits: codes of 7 characters, a values
// string longer than the contract's 80 characters, a code defined twice (the last
// definition counts), and a row with a code no line defines (the load fails).
TEST_F(X11Reading, StandardFilesOf257Colors) {
    struct Case {
        const char *name;
        int charsPerPixel;
        std::string extra;  // behind the four numbers of the values string
        bool twice;         // the last line defines the first code again, in blue
        bool undefined;     // the row's second code is defined by no line
    };
    for (const Case &k :
         {Case{"7 characters", 7, "", false, false},
          Case{"a values string of 108 characters", 2, " " + std::string(98, '0'), false, false},
          Case{"a code defined twice", 2, "", true, false}, Case{"an undefined code", 3, "", false, true}}) {
        SCOPED_TRACE(k.name);
        // Codes are padded with dashes to the length wanted, so code 0 of 7 characters is
        // "aa-----". charsPerPixel must be at least 2, since the difference is converted to an
        // unsigned length.
        auto code = [&k](int n) { return code2(n) + std::string(static_cast<std::size_t>(k.charsPerPixel - 2), '-'); };
        std::vector<std::string> lines;
        for (int n = 0; n < 257; ++n) {
            char spec[16];
            std::snprintf(spec, sizeof spec, "#%02X%02X00", n & 0xFF, n >> 8);
            // In the twice case the 257th line takes code 0 again instead of a new one. The count
            // of lines still matches the values string, so the repeated code is the only thing
            // special about the file.
            lines.push_back(code(k.twice && n == 256 ? 0 : n) + " c " + (k.twice && n == 256 ? "#0000FF" : spec));
        }
        // The lines define codes 0 to 256, so code 300 is well formed but belongs to none of them.
        lines.push_back(code(0) + code(k.undefined ? 300 : 1));
        const std::string values = "2 1 257 " + std::to_string(k.charsPerPixel) + k.extra;
        // Guards the case's own name: "2 1 257 2" has 9 characters, and a space with 98 zeros adds
        // 99.
        if (!k.extra.empty()) {
            ASSERT_EQ(values.size(), 108u);
        }
        XpmReadOptions options = readOptions(FLT_READ_X11);
        LoadCapture c = loadWith(xpmText(values, lines), options, 8);
        if (k.undefined) {
            EXPECT_EQ(c.status, FLT_CORRUPT_DATA);
            EXPECT_TRUE(c.rows.empty());
            continue;
        }
        ASSERT_EQ(c.status, FLT_SUCCESS);
        EXPECT_EQ(options.bitsPerPixel, 32u);
        // Pixel 0 is #000000, or #0000FF where the code was defined again, which puts 255 in the
        // first byte. Pixel 1 is color 1, #010000, so its 1 lands in the third byte.
        const std::vector<uint8_t> first =
            k.twice ? std::vector<uint8_t>{255, 0, 0, 255} : std::vector<uint8_t>{0, 0, 0, 255};
        std::vector<uint8_t> want = first;
        want.insert(want.end(), {0, 0, 1, 255});
        EXPECT_EQ(c.rows, (std::vector<std::vector<uint8_t>>{want}));
    }
}

// Codes that end in a quote mark, in a file without commas, are read as they come.
TEST_F(X11Reading, CodesThatEndInAQuoteMark) {
    // The codes are a" and b", so the row "a"b"" holds the four characters a"b" between its own
    // quotes and reads as 0, 1. A reader that ended the string at the first quote mark would lose
    // the second code.
    const std::string text =
        "/* XPM */\nstatic char *x[] = {\n\"2 3 2 2\"\n\"a\" c red\"\n\"b\" c blue\"\n"
        "\"a\"b\"\"\n\"b\"a\"\"\n\"b\"b\"\"\n};\n";
    XpmReadOptions options = readOptions(FLT_READ_X11);
    LoadCapture c = loadWith(text, options, 2);
    EXPECT_EQ(c.status, FLT_SUCCESS);
    EXPECT_EQ(c.rows, (std::vector<std::vector<uint8_t>>{{0, 1}, {1, 0}, {1, 1}}));
}

// A count of colors the file does not hold fails when the lines run out, having taken
// no memory for the count.
TEST_F(X11Reading, MemoryFollowsTheColorLinesNotTheCount) {
    const std::string small = "/* XPM */\n\"1 1 4000000000 1\"\n";
    std::string many = "/* XPM */\n\"1 1 4000000000 2\",\n";
    for (int k = 0; k < 3000; ++k) many += "\"" + code2(k % 3844) + " c red\",\n";
    for (const std::string &text : {small, many}) {
        XpmReadOptions options = readOptions(FLT_READ_X11);
        // Called once before the load so that peaks from earlier work do not count, and again
        // after it to read this load's own peak. The limit is 1 MiB, far below what one byte for
        // each of 4000000000 colors would need.
        krnTestTakePeakBytes();
        EXPECT_EQ(loadWith(text, options, 4).status, FLT_CORRUPT_DATA);
        EXPECT_LT(krnTestTakePeakBytes(), 1 << 20) << text.size();
        // The depth is answered although the load fails, because it follows from the values
        // string, which was read before the lines ran out.
        EXPECT_EQ(options.bitsPerPixel, 32u);
    }
}

// The direct-color layout reads as with fltLoad: 256 lines, a code per byte.
TEST_F(X11Reading, TheDirectColorLayoutStaysAsTheContractReadsIt) {
    std::vector<std::string> lines;
    for (int k = 0; k < 256; ++k) lines.push_back(code2(k) + " c #000000");
    // Each pixel takes two codes, one per byte, and a code stands for the index of its line. The
    // four codes are thus two pixels of 16 bits, stored as the bytes 1, 2, 250, 3, and the lines'
    // own colors play no part.
    lines.push_back(code2(1) + code2(2) + code2(250) + code2(3));
    const std::string text = xpmText("2 1 65535 2", lines);
    XpmReadOptions options = readOptions(FLT_READ_X11);
    LoadCapture c = loadWith(text, options, 4);
    ASSERT_EQ(c.status, FLT_SUCCESS);
    EXPECT_EQ(options.bitsPerPixel, 16u);
    EXPECT_EQ(c.rows, (std::vector<std::vector<uint8_t>>{{1, 2, 250, 3}}));
}

// What one text must give without and with FLT_READ_X11. The bits are 0 where the probe fails.
// x11Size counts rows padded to 4 bytes: 3 x 2 pixels make 8 * 2 = 16 at 16 bits, 12 * 2 = 24 at
// 24 or 32 bits, and 4 * 2 = 8 at 8 bits.
struct ProbeCase {
    const char *text;
    StatusCode contract, x11;
    uint32_t contractBits, x11Bits, x11Size;
};

TEST_F(X11Reading, TheProbeTellsTheDepthFromTheValuesString) {
    const std::string longValues = "/* XPM */\n\"" + std::string(200, ' ') + "3 2 2 1\"";
    // The first eight texts sit around the limits of the depths. X11 reading keeps 16 bits for
    // 65535 colors with 2 characters but gives 32 when either number differs, while the contract
    // goes by the count alone: 300 is 16 bits and 16777216 is still 24.
    const ProbeCase cases[] = {
        {"/* XPM */\n\"3 2 300 2\"", 1, 1, 16, 32, 24},
        {"/* XPM */\n\"3 2 300 1\"", 1, 1, 16, 32, 24},
        {"/* XPM */\n\"3 2 65535 2\"", 1, 1, 16, 16, 16},
        {"/* XPM */\n\"3 2 65535 3\"", 1, 1, 16, 32, 24},
        {"/* XPM */\n\"3 2 16777215 2\"", 1, 1, 24, 24, 24},
        {"/* XPM */\n\"3 2 16777216 2\"", 1, 1, 24, 32, 24},
        {"/* XPM */\n\"1 1 4294967295 2\"", 1, 1, 32, 32, 4},
        {"/* XPM */\n\"3 2 256 2\"", 1, 1, 8, 8, 8},
        // The server's header test: a first word of any text, then XPM, on the first line.
        {"\n\r\n/*\nXPM\n*/\n\"3 2 2 1\"", FLT_FAILURE, FLT_FAILURE, 0, 0, 0},
        {" \t/*\v\rXPM */\n\"3 2 2 1\"", FLT_FAILURE, 1, 0, 8, 8},
        {"! XPM\n\"3 2 2 1\"", FLT_FAILURE, 1, 0, 8, 8},
        {"/* XPM\n\"3 2 2 1\"", FLT_FAILURE, 1, 0, 8, 8},
        {"/*XPM*/\n\"3 2 2 1\"", 1, FLT_FAILURE, 8, 0, 0},
        {"/* xpm */\n\"3 2 2 1\"", 1, FLT_FAILURE, 8, 0, 0},
        {"/* foo XPM */\n\"3 2 2 1\"", FLT_FAILURE, FLT_FAILURE, 0, 0, 0},
        {longValues.c_str(), FLT_FAILURE, 1, 0, 8, 8},
        {"/* XPM2 */\n\"3 2 2 1\"", FLT_FAILURE, FLT_FAILURE, 0, 0, 0},
    };
    for (const ProbeCase &pc : cases) {
        SCOPED_TRACE(pc.text);
        const std::string path = fixture("probe.xpm", pc.text);
        int32_t handle = openFile(path, KRN_OPEN_READ);
        ASSERT_GT(handle, 0);
        FileInfo plain{};
        EXPECT_EQ(infoOnHandle(handle, plain), pc.contract);
        for (uint32_t flags : {0u, FLT_READ_X11}) {
            FileInfo info{};
            XpmReadOptions options = readOptions(flags);
            const bool x11 = flags != 0;
            ASSERT_EQ(infoWithOnHandle(handle, info, &options), x11 ? pc.x11 : pc.contract);
            EXPECT_EQ(options.bitsPerPixel, x11 ? pc.x11Bits : pc.contractBits);
            EXPECT_EQ(options.unknownCount, 0u);
            if (!x11) {
                // Checked for failing probes too. Both records start zeroed, so the comparison
                // also shows that a refusal leaves the same bytes behind through either entry
                // point.
                EXPECT_EQ(std::memcmp(&info, &plain, sizeof info), 0);
            }
            if (x11 && pc.x11 == FLT_SUCCESS) {
                EXPECT_EQ(info.bitsPerPixel, pc.x11Bits);
                EXPECT_EQ(info.imageSize, pc.x11Size);
            }
        }
        EXPECT_EQ(krnClose(handle), 0);
    }
}

// X11 reading with each kernel call failing in turn: a refused block (the row, the map
// of colors as it grows, the list of unknown names, the palette) is -1 before any row;
// a file that cannot be read past some byte loads as the file cut there; nothing is
// left open or allocated (the fixture checks).
TEST_F(X11Reading, EveryFailingKernelCall) {
    std::vector<std::string> many;
    std::string row;
    // Every third color gets a name of its own that X11 does not know, 100 in all, so the list of
    // unknown names has to grow while the file loads and far outruns the 256 bytes of the names
    // buffer.
    for (int k = 0; k < 300; ++k) many.push_back(code2(k) + (k % 3 ? " c #102030" : " c no such color " + code2(k)));
    for (int k = 0; k < 300; ++k) row += code2(k);
    many.push_back(row);
    struct Fixture {
        std::string text;
        std::size_t rowBytes;
    };
    // The first file takes the path with a palette and 8 bits, the second the map of 300 colors
    // with 32 bits, where 300 pixels make rows of 1200 bytes.
    const Fixture fixtures[] = {
        {rowOfColorLines({"a c sandy brown", "b c None", "c c bogus", "d m white g4 #FFF000888"}), 4},
        {xpmText("300 1 300 2", many), 1200},
    };
    for (const Fixture &f : fixtures) {
        const std::string path = fixture("sweep.xpm", f.text);
        // The order matters: the failure is armed after the reset so that the counts start at zero
        // with it in place, and the counts are read before the second reset clears them. Handles
        // and blocks are checked after each load, failed ones included.
        auto load = [&](auto arm) {
            char names[256];
            XpmReadOptions options = readOptions(FLT_READ_X11, names, sizeof names);
            LoadCapture c;
            c.rowBytes = f.rowBytes;
            krnTestReset();
            arm();
            loadInto(path, c, &options);
            const int64_t allocs = krnTestCallCount(KRN_OP_ALLOC), reads = krnTestCallCount(KRN_OP_READ);
            krnTestReset();
            EXPECT_EQ(krnTestOpenHandles(), 0);
            EXPECT_EQ(krnTestLiveBlocks(), 0);
            return std::make_tuple(c, allocs, reads);
        };
        // The run without a failure sets the bounds of both sweeps: each allocation it made is
        // refused once below, and reads are cut off at points up to its last one.
        const auto [clean, allocs, reads] = load([] {});
        ASSERT_EQ(clean.status, FLT_SUCCESS);
        ASSERT_GE(allocs, 2);
        for (int64_t k = 1; k <= allocs; ++k) {
            const auto [c, a, r] = load([k] { krnTestFailNth(KRN_OP_ALLOC, k); });
            EXPECT_EQ(c.status, FLT_NO_MEMORY) << "krnAlloc " << k;
            EXPECT_TRUE(c.rows.empty());
        }
        // Steps of 7 keep the sweep short, since each step costs two loads.
        for (int64_t k = 1; k <= reads; k += 7) {
            SCOPED_TRACE("krnRead from " + std::to_string(k));
            const auto [c, a, r] = load([k] { krnTestFailFrom(KRN_OP_READ, k); });
            // The file is read one byte per krnRead, so when reads fail from call k on, k - 1
            // bytes have arrived: k = 1 matches an empty file and k = 8 one of 7 bytes. Reading in
            // larger blocks would break this match.
            const std::string cutPath = fixture("sweep-cut.xpm", f.text.substr(0, static_cast<std::size_t>(k - 1)));
            char names[256];
            XpmReadOptions options = readOptions(FLT_READ_X11, names, sizeof names);
            LoadCapture cut;
            cut.rowBytes = f.rowBytes;
            loadInto(cutPath, cut, &options);
            EXPECT_EQ(c.status, cut.status);
            EXPECT_EQ(c.rows, cut.rows);
        }
    }
}

}  // namespace
