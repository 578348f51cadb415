// details_libxpm_test.cpp: the details of X11 reading (FLT_READ_DETAILS) against libXpm's
// XpmImage and XpmInfo: the values, the hotspot, the three comments, every color line's
// code and key texts, and the extensions, on a table of files and on fvwm-icons' icons;
// the rows and status of each load are those of the load that does not ask.
#include "support/details_capture.h"
#include "support/libxpm_reference.h"
#include "support/load_capture.h"
#include "support/test_support.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Holds the filter's detail reading against libXpm on the same file. compare() is the core: libXpm
// reads the file first, since its width and color count set the row size of the two loads that
// follow, one asking for details and one plain. The details are then matched value by value, and
// the two loads against each other. The table and the installed icons both go through compare(),
// while the array name and the exact flags, which libXpm cannot confirm, are checked against
// written expectations.
class DetailsAgainstLibXpm : public KernelTest {};

// A null pointer becomes an empty optional, so a comment or key that is absent stays distinct from
// one that is present with an empty text.
std::optional<std::string> text(const char *s) { return s != nullptr ? std::optional<std::string>(s) : std::nullopt; }

// Loads the file with details and without, reads it with libXpm, and holds each detail
// against libXpm's; false when libXpm refuses the file.
bool compare(const std::string &path) {
    XpmImage image;
    XpmInfo info;
    // Both structures start zeroed, so a pointer or count that the read leaves alone is null or 0
    // when it is compared below.
    std::memset(&image, 0, sizeof image);
    std::memset(&info, 0, sizeof info);
    // valuemask works both ways: here it asks libXpm for comments and extensions, and after the
    // read its XpmHotspot bit tells whether the file had a hotspot.
    info.valuemask = XpmReturnComments | XpmReturnExtensions;
    if (XpmReadFileToXpmImage(path.c_str(), &image, &info) != XpmSuccess) return false;

    CapturedDetails got;
    XpmReadOptions options = got.options();
    LoadCapture with;
    // Up to 256 colors a pixel takes one byte, beyond that four: a row of 32 pixels is 32 bytes
    // with 256 colors and 128 bytes with 300.
    with.rowBytes = image.width * (image.ncolors <= 256 ? 1 : 4);
    EXPECT_EQ(loadInto(path, with, &options), FLT_SUCCESS);
    XpmReadOptions plain{};
    plain.size = sizeof plain;
    // The same X11 reading without the details, so a difference in status or rows below can only
    // come from having asked for them.
    plain.flags = FLT_READ_X11;
    LoadCapture without;
    without.rowBytes = with.rowBytes;
    loadInto(path, without, &plain);
    EXPECT_EQ(with.status, without.status);
    EXPECT_EQ(with.rows, without.rows);
    EXPECT_EQ(got.fault, "");

    EXPECT_TRUE(got.values.has_value());
    // The expectation above does not stop the function, so this test keeps an empty optional from
    // being dereferenced. The ASSERT macros are no way out here, because they need a function that
    // returns void and this one returns bool.
    if (got.values) {
        const XpmDetail &v = *got.values;
        EXPECT_EQ(v.width, static_cast<int32_t>(image.width));
        EXPECT_EQ(v.height, static_cast<int32_t>(image.height));
        EXPECT_EQ(v.colors, static_cast<int32_t>(image.ncolors));
        EXPECT_EQ(v.charsPerPixel, static_cast<int32_t>(image.cpp));
        const bool hotspot = (info.valuemask & XpmHotspot) != 0;
        // Compared as two booleans, so a hotspot reported without cause fails just as a missed one
        // does.
        EXPECT_EQ((v.flags & FLT_DETAIL_HOTSPOT) != 0, hotspot);
        if (hotspot) {
            EXPECT_EQ(static_cast<uint32_t>(v.hotspotX), info.x_hotspot);
            EXPECT_EQ(static_cast<uint32_t>(v.hotspotY), info.y_hotspot);
        }
        // Checked in one direction only: extensions imply the flag, but a file may say XPMEXT in
        // its values and hold no extension, and libXpm's count of 0 cannot tell that apart from a
        // file without the word.
        if (info.nextensions > 0) {
            EXPECT_NE(v.flags & FLT_DETAIL_XPMEXT, 0u);
        }
    }
    EXPECT_EQ(got.comments[0], text(info.hints_cmt));
    EXPECT_EQ(got.comments[1], text(info.colors_cmt));
    EXPECT_EQ(got.comments[2], text(info.pixels_cmt));

    EXPECT_EQ(got.colors.size(), image.ncolors);
    // Bounded by both counts: a mismatch is already recorded above, and the loop must not index
    // past the shorter list.
    for (unsigned k = 0; k < image.ncolors && k < got.colors.size(); ++k) {
        const XpmColor &want = image.colorTable[k];
        const CapturedDetails::Color &c = got.colors[k];
        SCOPED_TRACE("color line " + std::to_string(k));
        EXPECT_EQ(c.code, want.string);
        EXPECT_EQ(c.keys[FLT_KEY_C], text(want.c_color));
        EXPECT_EQ(c.keys[FLT_KEY_M], text(want.m_color));
        EXPECT_EQ(c.keys[FLT_KEY_G4], text(want.g4_color));
        EXPECT_EQ(c.keys[FLT_KEY_G], text(want.g_color));
        EXPECT_EQ(c.keys[FLT_KEY_S], text(want.symbolic));
        // In a palette image a color's value is its line number. With more than 256 colors the
        // value is left uncompared, as pixels are then four bytes and no longer indices.
        if (image.ncolors <= 256) {
            EXPECT_EQ(c.value, k);
        }
    }

    EXPECT_EQ(got.extensions.size(), info.nextensions);
    for (unsigned e = 0; e < info.nextensions && e < got.extensions.size(); ++e) {
        EXPECT_EQ(got.extensions[e].name, info.extensions[e].name);
        // Gathered into a vector so that one comparison covers the number of lines, their order
        // and their text.
        std::vector<std::string> lines;
        for (unsigned l = 0; l < info.extensions[e].nlines; ++l) lines.emplace_back(info.extensions[e].lines[l]);
        EXPECT_EQ(got.extensions[e].lines, lines);
    }
    // The expectations above never return early, so control always gets here and libXpm's memory
    // is released even for a file that fails.
    XpmFreeXpmInfo(&info);
    XpmFreeXpmImage(&image);
    return true;
}

// A standard file of `colors` colors at `cpp` characters, each pixel a different color
// as far as they go.
std::string manyColors(unsigned colors, unsigned cpp) {
    const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<std::string> codes;
    for (unsigned i = 0; i < colors; ++i) {
        std::string code;
        // Writes i in base 62, lowest digit first, so codes are distinct while colors stays within
        // 62 to the power of cpp. With two characters, 62 gives "ab" and 63 gives "bb".
        for (unsigned k = 0, n = i; k < cpp; ++k, n /= static_cast<unsigned>(chars.size()))
            code += chars[n % chars.size()];
        codes.push_back(code);
    }
    std::vector<std::string> lines;
    char spec[16];
    for (unsigned i = 0; i < colors; ++i) {
        // The multiplier is odd, so the low 24 bits differ for each i below 2^24 and no two lines
        // share a color. For i = 1 the product is 0x9E3779B1, which gives "#3779B1".
        std::snprintf(spec, sizeof spec, "#%06X", (i * 2654435761u) & 0xFFFFFF);
        // Every fifth line has a symbolic name before its color, so lines with and without the s
        // key alternate within one file.
        lines.push_back(codes[i] + (i % 5 == 0 ? " s sym" + std::to_string(i) + " c " : " c ") + spec);
    }
    for (unsigned y = 0; y < 4; ++y) {
        std::string row;
        // The image has 128 pixels, so with 300 colors only the first 128 codes appear in the
        // rows; the remaining color lines are still compared as details.
        for (unsigned x = 0; x < 32; ++x) row += codes[(y * 32 + x) % colors];
        lines.push_back(row);
    }
    return xpmText("32 4 " + std::to_string(colors) + " " + std::to_string(cpp), lines);
}

struct Case {
    const char *name;
    std::string text;
};

std::vector<Case> cases() {
    const std::string head = "/* XPM */\nstatic char *icon[] = {\n";
    // No expected results stand here, as libXpm supplies them; a new case needs only a name and a
    // text that libXpm accepts. The two cases of 300 colors take the branch of four bytes per
    // pixel, the others that of one.
    return {
        {"hotspot", xpmText("2 1 2 1 7 9", {"a c red", "b c blue", "ab"})},
        {"hotspot, then XPMEXT", head + "\"2 1 1 1 0 3 XPMEXT\",\n\"a c red\",\n\"aa\",\n"
                                        "\"XPMEXT copyright\",\n\"(c) someone\",\n\"  and  others \",\n"
                                        "\"XPMEXT  empty\",\n\"XPMEXT\tthird  one \",\n\"x\",\n\"XPMENDEXT\"\n};\n"},
        {"XPMEXT, then a hotspot", head + "\"1 1 1 1 XPMEXT 4 5\",\n\"a c red\",\n\"a\",\n\"skipped\",\n"
                                          "\"XPMEXTglued\",\n\"XPMENDEXT\"\n};\n"},
        {"XPMEXT without extensions", head + "\"1 1 1 1 XPMEXT\",\n\"a c red\",\n\"a\",\n\"XPMENDEXT\"\n};\n"},
        {"words that are no hotspot", xpmText("1 1 1 1 x 2 XPMEXT", {"a c red", "a", "XPMENDEXT"})},
        {"a hotspot of one number", xpmText("1 1 1 1 3", {"a c red", "a"})},
        {"comments in every place",
         "/* XPM */\n/* first */\nstatic char *icon[] = {\n/* hints */\n\"2 2 3 1\",\n/* before a */\n\"a c red\",\n"
         "/* between */ \"b c blue\",\n/* before c */\n\"c c None\",\n/* after colors */\n\"ab\",\n"
         "/* before the last row */\n\"ca\"\n/* after the rows */\n};\n"},
        {"an empty comment takes the last one's place",
         "/* XPM */\nstatic char *icon[] = {\n/* hints */ /**/\n\"1 1 2 1\",\n/* one */\n\"a c red\",\n/**/\n"
         "\"b c blue\",\n/* pixels */\n\"a\"\n};\n"},
        {"comments of 20000, 8190 and 8191 bytes", "/* XPM */\nstatic char *icon[] = {\n/*" + std::string(20000, 'x') +
                                                       "y*/\n\"1 1 2 1\",\n/*" + std::string(8190, 'z') +
                                                       "*/\n\"a c red\",\n\"b c blue\",\n/*" + std::string(8191, 'w') +
                                                       "*/\n\"a\"\n};\n"},
        {"each key alone",
         xpmText("5 1 5 1", {"a c red", "b m white", "c g4 gray", "d g black", "e s symbol", "abcda"})},
        {"every key, words joined",
         xpmText("2 1 2 1", {"a   s  active  color   m white g4  #808080 g  dark  gray  c  sandy \t brown",
                             "b c   none  s x", "ab"})},
        // (A key given twice is left out: libXpm loses the first value's memory.)
        {"a key behind a key is its value", xpmText("1 1 1 1", {"a m c c red s s", "a"})},
        {"a key without words", xpmText("2 1 2 1", {"a c red m", "b s c g #0000FF", "ab"})},
        {"300 colors at 2 characters", manyColors(300, 2)},
        {"300 colors at 3 characters", manyColors(300, 3)},
    };
}

TEST_F(DetailsAgainstLibXpm, TableOfFiles) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        // A false result means nothing was compared, so it has to fail the case instead of passing
        // unseen.
        EXPECT_TRUE(compare(fixture("details.xpm", c.text))) << "libXpm refuses the case";
    }
}

// What libXpm does not keep: the array's name, and the XPMEXT flag without extensions.
TEST_F(DetailsAgainstLibXpm, TheNameAndTheFlag) {
    struct Named {
        const char *text;
        // Empty when the file declares no array, as in the third case, which goes from the header
        // straight to its strings.
        std::optional<std::string> name;
        uint32_t flags;
    } cases[] = {
        {"/* XPM */\nstatic char * my_icon_xpm [] = {\n\"1 1 1 1 XPMEXT\",\n\"a c red\",\n\"a\",\n\"XPMENDEXT\"};",
         "my_icon_xpm", FLT_DETAIL_XPMEXT},
        {"/* XPM */\nstatic const char*const/* x */n2[]={\"1 1 1 1 1 2\",\"a c red\",\"a\"};", "n2",
         FLT_DETAIL_HOTSPOT},
        {"/* XPM */\n\"1 1 1 1 XPMEXTX\",\"a c red\",\"a\"", std::nullopt, 0},
    };
    for (const Named &n : cases) {
        SCOPED_TRACE(n.text);
        CapturedDetails got;
        XpmReadOptions options = got.options();
        LoadCapture c;
        // Each file here is one pixel wide with one color, hence one byte per row.
        c.rowBytes = 1;
        ASSERT_EQ(loadInto(fixture("named.xpm", n.text), c, &options), FLT_SUCCESS);
        EXPECT_EQ(got.name, n.name);
        ASSERT_TRUE(got.values);
        // The whole flags word is compared, so an unexpected extra flag fails too. The third case
        // shows that XPMEXTX does not count as XPMEXT.
        EXPECT_EQ(got.values->flags, n.flags);
    }
}

TEST_F(DetailsAgainstLibXpm, RealIconsOfFvwmIcons) {
    const std::filesystem::path dir = "/usr/share/pixmaps/fvwm";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << "fvwm-icons is not installed";
    int read = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".xpm") continue;
        SCOPED_TRACE(entry.path().string());
        // Adds one for each file libXpm accepts. A refused file is passed over without failing, so
        // only the total below notices if too many drop out.
        read += compare(entry.path().string());
    }
    // Without this floor, a directory holding few icons or none would pass.
    EXPECT_GT(read, 300);
}

}  // namespace
