// standard_saver_libxpm_test.cpp: files read, handed to fltSaveWith with every detail
// libXpm sees in them, and written again: libXpm reads the output with the same XpmImage
// and XpmInfo as the input, and X11 reading with the same pixels.
#include "support/libxpm_file.h"
#include "support/load_capture.h"
#include "support/read_options.h"
#include "support/save_host.h"
#include "support/test_support.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Checks that writing a file back loses nothing libXpm can see. roundTrip() reads the input twice,
// through libXpm for the details and through X11 reading for the pixels, builds a host image and
// write options from both, saves, and then reads the output in the same two ways. The options hold
// pointers to local containers and texts, so these must live until the save returns. A separate
// test saves a 16-bit image with no details given and checks the colors the writer makes up
// itself.
class StandardSaverAgainstLibXpm : public KernelTest {};

StatusCode loadX11(const std::string &path, uint32_t width, int bits, LoadCapture &capture) {
    XpmReadOptions read = readOptions(FLT_READ_X11);
    // The buffer row follows the depth: 8 bits give one byte per pixel and 32 bits give four, so
    // 300 pixels at 32 bits take 1200 bytes.
    capture.rowBytes = width * static_cast<uint32_t>(bits / 8);
    return loadInto(path, capture, &read);
}

// The array name the file declares.
std::string arrayNameOf(const std::string &file) {
    // Takes the text between the first star after "static char" and the next bracket, less its
    // leading spaces: "static char * my_icon_2[]" gives "my_icon_2". A file must have such a
    // declaration, and a space before the bracket would stay in the name.
    std::size_t at = file.find('*', file.find("static char")) + 1;
    while (file[at] == ' ') ++at;
    return file.substr(at, file.find('[', at) - at);
}

// Reads the file at `path` as a host would (pixels by X11 reading, details as libXpm
// sees them), writes it through fltSaveWith, and compares the two files.
void roundTrip(const std::string &path) {
    LibXpmFile in(path);
    ASSERT_EQ(in.status, XpmSuccess);
    const uint32_t width = in.image.width, height = in.image.height;
    // The same limit the reading uses: up to 256 colors the pixels are palette indices, beyond
    // that they carry their color in four bytes.
    const int bits = in.image.ncolors <= 256 ? 8 : 32;
    LoadCapture pixels;
    ASSERT_EQ(loadX11(path, width, bits, pixels), FLT_SUCCESS);

    FakeHost host(bits, width, static_cast<int32_t>(height), bits == 8 ? in.image.ncolors : 0);
    // The palette comes from the X11 reading too, since the rows copied below are indices into it.
    if (bits == 8) std::memcpy(host.bitmap.palette, pixels.bitmap.palette, sizeof host.bitmap.palette);
    for (uint32_t y = 0; y < height; ++y) host.setRow(static_cast<int32_t>(y), pixels.rows[y]);

    std::vector<XpmWriteColor> colors(in.image.ncolors);
    for (unsigned k = 0; k < in.image.ncolors; ++k) {
        const XpmColor &c = in.image.colorTable[k];
        XpmWriteColor &w = colors[k];
        // For a palette image the value is the line number, which is also the index that the
        // pixels hold. At 32 bits it is replaced below by the color itself.
        w.value = k;
        if (bits == 32) {
            // Its color as X11 reading gave it to the first pixel of its code.
            const unsigned *at = std::find(in.image.data, in.image.data + width * height, k);
            // At 32 bits a color's value can only be learned from a pixel that uses it, so a test
            // file with more than 256 colors must use each of its color lines at least once.
            ASSERT_NE(at, in.image.data + width * height) << "every line of a test file is used";
            const std::size_t i = static_cast<std::size_t>(at - in.image.data);
            // Pixel i lies in row i / width at byte 4 * (i % width): for i = 305 and a width of
            // 300 that is row 1, byte 20. Copying the bytes as they are keeps the pixel's own byte
            // order in the value.
            std::memcpy(&w.value, &pixels.rows[i / width][4 * (i % width)], 4);
        }
        w.code = c.string;
        // A key the line lacks is null in libXpm's table and is passed on as null, so the writer
        // is told which keys to leave out.
        w.keys[FLT_KEY_C] = c.c_color;
        w.keys[FLT_KEY_M] = c.m_color;
        w.keys[FLT_KEY_G4] = c.g4_color;
        w.keys[FLT_KEY_G] = c.g_color;
        w.keys[FLT_KEY_S] = c.symbolic;
    }
    std::vector<XpmWriteExtension> extensions;
    for (unsigned e = 0; e < in.info.nextensions; ++e) {
        const XpmExtension &x = in.info.extensions[e];
        extensions.push_back({x.name, x.lines, x.nlines});
    }
    // libXpm does not keep the array's name, so it is taken from the text of the file.
    const std::string name = arrayNameOf(readFile(path));
    XpmWriteOptions options;
    // Cleared first, so flags and the fields not set below are zero; size then tells the writer
    // how large a structure it was given.
    std::memset(&options, 0, sizeof options);
    options.size = sizeof options;
    // The flag is set only when the input has a hotspot. One at 0,0 is a real hotspot and must not
    // be mistaken for none, so the coordinates alone could not tell.
    if ((in.info.valuemask & XpmHotspot) != 0) {
        options.flags = FLT_WRITE_HOTSPOT;
        options.hotspotX = static_cast<int32_t>(in.info.x_hotspot);
        options.hotspotY = static_cast<int32_t>(in.info.y_hotspot);
    }
    options.arrayName = name.c_str();
    options.comments[FLT_COMMENT_BEFORE_VALUES] = in.info.hints_cmt;
    options.comments[FLT_COMMENT_BEFORE_COLORS] = in.info.colors_cmt;
    options.comments[FLT_COMMENT_BEFORE_PIXELS] = in.info.pixels_cmt;
    options.colors = colors.data();
    options.colorCount = static_cast<uint32_t>(colors.size());
    options.extensions = extensions.data();
    options.extensionCount = static_cast<uint32_t>(extensions.size());
    const std::string output = scratchPath("again.xpm");
    ASSERT_EQ(host.saveWith(output, &options), FLT_SUCCESS) << "refused part " << options.refusedField;

    LibXpmFile out(output);
    ASSERT_EQ(out.status, XpmSuccess) << host.file();
    // Covers image and details as libXpm sees them; the array name needs its own check, because
    // libXpm would not notice a changed one.
    expectSameAsLibXpmSees(in, out);
    EXPECT_EQ(arrayNameOf(host.file()), name);

    LoadCapture again;
    ASSERT_EQ(loadX11(output, width, bits, again), FLT_SUCCESS);
    // libXpm's view gives color texts and indices, not the colors the filter makes of them, so the
    // output also goes through X11 reading again.
    EXPECT_EQ(again.rows, pixels.rows);
    if (bits == 8) {
        // Asserted first, because the comparison of palettes takes its length from one count and
        // would mean little if the other differed. Entries behind the count are left out.
        ASSERT_EQ(again.bitmap.colorCount, pixels.bitmap.colorCount);
        EXPECT_EQ(
            std::memcmp(again.bitmap.palette, pixels.bitmap.palette, pixels.bitmap.colorCount * sizeof(PaletteEntry)),
            0);
    }
}

// A file of `colors` colors of codes of `cpp` characters, each pixel its own color, the
// first of None when asked.
std::string manyColors(int colors, int cpp, bool none) {
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto code = [&](int k) {
        std::string s;
        // Base 52, lowest digit first: with two characters, 53 gives "bb". Two characters are
        // enough for 2704 distinct codes.
        for (int i = 0; i < cpp; ++i, k /= 52) s += alphabet[k % 52];
        return s;
    };
    std::vector<std::string> lines;
    std::string row;
    for (int k = 0; k < colors; ++k) {
        lines.push_back(code(k) + (none && k == 0 ? " c None" : format(" c #%06X", k * 40503 % 0xFFFFFF)));
        // The row grows by one code per color, which makes the width equal to the color count and
        // uses each line, as roundTrip() demands above 256 colors.
        row += code(k);
    }
    // The same row twice, matching the height of 2 in the values line.
    lines.push_back(row);
    lines.push_back(row);
    return xpmText(format("%d 2 %d %d", colors, colors, cpp), lines);
}

TEST_F(StandardSaverAgainstLibXpm, RoundTrips) {
    struct Case {
        const char *what;
        std::string text;
    };
    const Case cases[] = {
        {"a hotspot", xpmText("4 2 2 1 3 1", {". c #FF0000", "# c None", ".#.#", "#.#."})},
        {"extensions and a hotspot",
         xpmText("3 1 2 1 0 0 XPMEXT", {"a c red", "b c blue", "aba", "XPMEXT copyright notice", "(c) the authors",
                                        "  indented  ", "XPMEXT empty", "XPMENDEXT"})},
        {"comments",
         "/* XPM */\nstatic char *commented[] = {\n/* hints, of\ntwo lines */\n\"2 1 2 1\",\n"
         "/* the colors */\n\"a c red\",\n\"b c blue\",\n/**/\n\"ab\"\n};\n"},
        {"each key alone",
         xpmText("5 1 5 1", {"a c red", "b m white", "c g4 black", "d g gray50", "e c red s sym", "abcde"})},
        {"every key together",
         xpmText("2 1 2 2", {"aa c red m white g4 black g gray s active_color_1", "bb s background c None", "aabb"})},
        {"names and hex forms as written",
         xpmText("8 1 8 1", {"a c sandy brown", "b c Red", "c c #F00", "d c #ff0001", "e c #ffff00000002", "f c grey50",
                             "g c NONE", "h c #abcdef", "abcdefgh"})},
        {"300 colors at 2 characters", manyColors(300, 2, false)},
        {"300 colors at 3 characters", manyColors(300, 3, false)},
        {"300 colors at 2 characters with None", manyColors(300, 2, true)},
        {"an array name kept", "/* XPM */\nstatic char * my_icon_2[] = {\n\"1 1 1 1\",\n\"x c #123456\",\n\"x\"\n};\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A failed assertion inside roundTrip() returns from that function only, so the cases
        // behind it still run.
        roundTrip(fixture("input.xpm", c.text));
    }
}

// A 16-bit image's colors widened from 5 bits by repeating their high bits.
TEST_F(StandardSaverAgainstLibXpm, SixteenBitColorsWidened) {
    FakeHost host(16, 3, 1);
    // Two bytes per pixel, low byte first: 0x21, 0x7C is 0x7C21, which splits into 31, 1 and 1 at
    // five bits each.
    host.setRow(0, {0x1F, 0x00, 0xE0, 0x03, 0x21, 0x7C});  // blue 31; green 31; red 31, green 1, blue 1
    XpmWriteOptions options;
    std::memset(&options, 0, sizeof options);
    // Only the size is set: with no color list given, the writer has to choose codes and color
    // texts from the pixels.
    options.size = sizeof options;
    ASSERT_EQ(host.saveWith(scratchPath("sixteen.xpm"), &options), FLT_SUCCESS);
    LibXpmFile file(host.path);
    ASSERT_EQ(file.status, XpmSuccess);
    ASSERT_EQ(file.image.ncolors, 3u);
    EXPECT_EQ(libXpmText(file.image.colorTable[0].c_color), "\"#0000FF\"");
    EXPECT_EQ(libXpmText(file.image.colorTable[1].c_color), "\"#00FF00\"");
    // Five bits become eight by appending their top three: 1 is 00001 and gives 00001000, or 08,
    // while 31 gives FF.
    EXPECT_EQ(libXpmText(file.image.colorTable[2].c_color), "\"#FF0808\"");
    EXPECT_EQ(file.image.cpp, 1u);
    // Each pixel has a color not seen before it, and the color lines follow that order, so the
    // indices run 0, 1, 2.
    EXPECT_EQ(std::vector<unsigned>(file.image.data, file.image.data + 3), (std::vector<unsigned>{0, 1, 2}));
}

}  // namespace
