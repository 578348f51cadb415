// interop_test.cpp: the XPM files that xpmtool writes, read by three other XPM readers
// (libXpm, ImageMagick, netpbm), which must see the pixels and the transparency that
// xpmtool itself reads from them.
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <X11/xpm.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <array>
#include <functional>
#include <strings.h>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::fixture;
using testsupport::readFile;
using testsupport::readTestPng;
using testsupport::Rgba;
using testsupport::runProgram;
using testsupport::runTool;
using testsupport::RunSetup;
using testsupport::scratchPath;
using testsupport::ToolRun;
using testsupport::writeTestPng;

// What one reader made of a file: its pixels, or why it gave none.
struct Reading {
    // Keeps its default of 0 x 0 with no pixels when the reader refused the file, so it means
    // something only while error is empty.
    Rgba image;
    std::string error;
};

// The image is left at its default 0 x 0. A caller must therefore test error before it compares
// images, or it would report a difference in size in place of the reason.
Reading refused(const std::string &why) {
    Reading r;
    r.error = why;
    return r;
}

// xpmtool's own reading: the file converted to PNG, read back with libpng.
Reading readWithXpmtool(const std::string &xpm) {
    // The name is built on the XPM file's own, so cases with different outputs do not share a PNG.
    const std::string png = xpm + ".back.png";
    ToolRun run = runTool({"convert", xpm, png});
    if (run.exitStatus != 0) return refused("xpmtool: " + run.err);
    Reading r;
    // When this fails it records a test failure of its own and gives an empty image; error stays
    // empty here, and the size check in difference then speaks as well.
    r.image = readTestPng(png);
    return r;
}

// One component of a color value of 4 hexadecimal digits per component, as X and
// libXpm's own users take it: the high byte.
bool parseHexColor(const char *spec, uint8_t rgba[4]) {
    unsigned red = 0, green = 0, blue = 0;
    const std::size_t length = std::strlen(spec);
    // The length has to choose the format, because sscanf ignores what follows its last match:
    // "#E7E710108080" would also satisfy the 2-digit pattern below, with the wrong components.
    // Here it gives red 0xE7E7, and the shift by 8 leaves 0xE7.
    if (length == 13 && std::sscanf(spec, "#%4x%4x%4x", &red, &green, &blue) == 3) {
        rgba[0] = static_cast<uint8_t>(red >> 8), rgba[1] = static_cast<uint8_t>(green >> 8),
        rgba[2] = static_cast<uint8_t>(blue >> 8);
    } else if (length == 7 && std::sscanf(spec, "#%2x%2x%2x", &red, &green, &blue) == 3) {
        rgba[0] = static_cast<uint8_t>(red), rgba[1] = static_cast<uint8_t>(green),
        rgba[2] = static_cast<uint8_t>(blue);
    } else {
        // Color names and other digit counts end here with rgba untouched; the caller reports the
        // text as unexpected.
        return false;
    }
    // A hexadecimal color is opaque by definition. None never gets this far, since the caller
    // handles it first.
    rgba[3] = 255;
    return true;
}

Reading readWithLibXpm(const std::string &xpm) {
    XpmImage image;
    std::memset(&image, 0, sizeof image);
    if (int status = XpmReadFileToXpmImage(const_cast<char *>(xpm.c_str()), &image, nullptr); status != XpmSuccess)
        return refused("libXpm: " + std::string(XpmGetErrorString(status)));
    // One entry per color table line, in the same order, because the pixels in image.data are
    // indexes into that table.
    std::vector<std::array<uint8_t, 4>> colors(image.ncolors);
    std::string error;
    // The first error stops the loop but does not return, so that the code still reaches
    // XpmFreeXpmImage below.
    for (unsigned k = 0; k < image.ncolors && error.empty(); ++k) {
        const char *spec = image.colorTable[k].c_color;
        if (spec == nullptr) {
            error = "libXpm: color " + std::to_string(k) + " has no c key";
        } else if (strcasecmp(spec, "None") == 0) {
            // Only the alpha of 0 matters: difference ignores the color of a pixel that is
            // expected to be transparent. The comparison takes None in any letter case.
            colors[k] = {0, 0, 0, 0};
        } else if (!parseHexColor(spec, colors[k].data())) {
            error = std::string("libXpm: an unexpected color value ") + spec;
        }
    }
    Reading r;
    r.image.width = image.width;
    r.image.height = image.height;
    // Widened before the multiplication, so that the count cannot wrap in 32 bits. An error from
    // the color table skips the loop altogether.
    for (std::size_t i = 0; i < std::size_t{image.width} * image.height && error.empty(); ++i) {
        // Checked before the index is used on colors, which has exactly ncolors entries.
        if (image.data[i] >= image.ncolors)
            error = "libXpm: a pixel index out of range";
        else
            r.image.pixels.insert(r.image.pixels.end(), colors[image.data[i]].begin(), colors[image.data[i]].end());
    }
    // Freed only after the last use of the color texts, which belong to image; error holds its own
    // copy of the one it quotes.
    XpmFreeXpmImage(&image);
    return error.empty() ? r : refused(error);
}

Reading readWithImageMagick(const std::string &xpm) {
    const std::string raw = xpm + ".rgba";
    // The raw RGBA file written by the second run has no header, so the size has to be asked for
    // separately.
    ToolRun size = runProgram(IMAGEMAGICK_PROGRAM, {"-format", "%w %h", xpm, "info:"});
    // The depth of 8 fixes one byte per sample, hence 4 bytes per pixel, which the size check
    // below relies on.
    ToolRun run = runProgram(IMAGEMAGICK_PROGRAM, {xpm, "-depth", "8", "rgba:" + raw});
    if (size.exitStatus != 0 || run.exitStatus != 0) return refused("ImageMagick: " + size.err + run.err);
    Reading r;
    std::istringstream(size.out) >> r.image.width >> r.image.height;
    std::string bytes = readFile(raw);
    r.image.pixels.assign(bytes.begin(), bytes.end());
    // Ties the two runs together: 16 x 4 pixels must come with 256 bytes. Past this point
    // difference may index 4 bytes for each pixel.
    if (r.image.pixels.size() != std::size_t{r.image.width} * r.image.height * 4)
        return refused("ImageMagick: " + std::to_string(bytes.size()) + " bytes of RGBA");
    return r;
}

// The header of a binary PNM file: its kind, width and height (and a maxval of 255
// unless it is a PBM); the offset of the samples, or 0 when it is not such a file.
std::size_t pnmHeader(const std::string &bytes, const char *magic, uint32_t &width, uint32_t &height) {
    std::istringstream in(bytes);
    std::string kind;
    unsigned maxval = 255;
    // Extraction skips white space between the fields. A header of "P6", "16 4" and "255" on three
    // lines takes 12 bytes, so the result is 12; a real header is never empty, which leaves 0 free
    // to mean failure.
    if (!(in >> kind >> width >> height) || kind != magic) return 0;
    // A PBM has no maxval, and reading one would eat into its bitmap bytes. For a PPM, 255
    // guarantees one byte per sample.
    if (kind != "P4" && (!(in >> maxval) || maxval != 255)) return 0;
    // Exactly one character is taken, since the first sample may itself have the value of a space
    // or a newline.
    in.get();  // the one white-space character before the samples
    return static_cast<std::size_t>(in.tellg());
}

// netpbm's reading: a PPM of the colors and a PBM mask of the transparency (black where
// a pixel is transparent).
Reading readWithNetpbm(const std::string &xpm) {
    const std::string ppmPath = xpm + ".ppm", maskPath = xpm + ".mask.pbm";
    RunSetup setup;
    // xpmtoppm writes the PPM to standard output, so that goes to a file, while the mask gets its
    // own through --alphaout.
    setup.stdoutPath = ppmPath;
    ToolRun run = runProgram(XPMTOPPM_PROGRAM, {"--alphaout=" + maskPath, xpm}, setup);
    if (run.exitStatus != 0) return refused("netpbm: " + run.err);
    Reading r;
    const std::string ppm = readFile(ppmPath), mask = readFile(maskPath);
    uint32_t maskWidth = 0, maskHeight = 0;
    const std::size_t rgb = pnmHeader(ppm, "P6", r.image.width, r.image.height);
    const std::size_t bits = pnmHeader(mask, "P4", maskWidth, maskHeight);
    // Each PBM row is padded to whole bytes: 20 pixels take (20 + 7) / 8 = 3 bytes.
    const std::size_t maskStride = (std::size_t{maskWidth} + 7) / 8;
    // The loop below indexes both buffers without further checks, so the offsets, equal sizes and
    // sufficient lengths must be established here.
    if (rgb == 0 || bits == 0 || maskWidth != r.image.width || maskHeight != r.image.height ||
        ppm.size() < rgb + std::size_t{r.image.width} * r.image.height * 3 ||
        mask.size() < bits + maskStride * maskHeight)
        return refused("netpbm: output that is not a PPM and a PBM mask of the same size");
    for (uint32_t y = 0; y < r.image.height; ++y)
        for (uint32_t x = 0; x < r.image.width; ++x) {
            const char *c = &ppm[rgb + (std::size_t{y} * r.image.width + x) * 3];
            // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted
            // right by 7 - 2 = 5. The cast keeps a char above 127 from turning negative, and a set
            // bit is black, hence transparent.
            const bool clear = (static_cast<uint8_t>(mask[bits + y * maskStride + x / 8]) >> (7 - x % 8) & 1) != 0;
            r.image.pixels.insert(r.image.pixels.end(),
                                  {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]),
                                   static_cast<uint8_t>(clear ? 0 : 255)});
        }
    return r;
}

// "" when the images hold the same pixels, transparent ones compared by alpha alone;
// otherwise how many differ and the first of them.
std::string difference(const Rgba &expected, const Rgba &actual) {
    // Has to come first: the loop takes its bounds from expected alone and reads actual at the
    // same offsets.
    if (expected.width != actual.width || expected.height != actual.height)
        return "the size " + std::to_string(actual.width) + " x " + std::to_string(actual.height) + " in place of " +
               std::to_string(expected.width) + " x " + std::to_string(expected.height);
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < std::size_t{expected.width} * expected.height; ++i) {
        const uint8_t *e = &expected.pixels[4 * i], *a = &actual.pixels[4 * i];
        // The expected pixel decides which rule applies. One that is expected opaque but read as
        // transparent still differs, because memcmp covers the alpha byte too.
        const bool same = e[3] == 0 ? a[3] == 0 : std::memcmp(e, a, 4) == 0;
        // The count is raised for each differing pixel, but first is set only while the old count
        // is 0.
        if (!same && differ++ == 0) first = i;
    }
    if (differ == 0) return {};
    auto rgba = [](const uint8_t *p) {
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
               std::to_string(p[3]);
    };
    // The index is turned back into coordinates: 37 in an image 16 wide is (5, 2).
    return std::to_string(differ) + " of " + std::to_string(std::size_t{expected.width} * expected.height) +
           " pixels differ; the first at (" + std::to_string(first % expected.width) + ", " +
           std::to_string(first / expected.width) + "): " + rgba(&expected.pixels[4 * first]) + " read as " +
           rgba(&actual.pixels[4 * first]);
}

// Appends one pixel in reading order and leaves the size alone, so a builder must call it exactly
// width x height times. The casts split 0xE71080 into 0xE7, 0x10 and 0x80.
void put(Rgba &image, uint32_t rgb, uint8_t alpha = 255) {
    image.pixels.insert(image.pixels.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                             static_cast<uint8_t>(rgb), alpha});
}

// Sets the size but no pixels; until put has filled it, the image must not be written or compared.
Rgba sized(uint32_t width, uint32_t height) {
    Rgba image;
    image.width = width;
    image.height = height;
    return image;
}

// 8 colors, white, black and 254, 254, 254 among them, in 16 x 4 pixels.
Rgba eightColors() {
    // 0xFEFEFE and 0x010101 lie one step from white and black, so a reading that rounds colors
    // shows up as a difference.
    const uint32_t colors[] = {0xFFFFFF, 0x000000, 0xFEFEFE, 0xE71080, 0x010101, 0x7F8081, 0x00FF00, 0x123456};
    Rgba image = sized(16, 4);
    // Since 5 and 8 share no factor, any 8 neighbors in a row hold all the colors; i / 16 shifts
    // the order by one per row, so the first row starts with entries 0, 5, 2 and the second with
    // 1, 6, 3.
    for (uint32_t i = 0; i < 64; ++i) put(image, colors[(i * 5 + i / 16) % 8]);
    return image;
}

// 200 colors in 20 x 10 pixels, each once.
Rgba twoHundredColors() {
    Rgba image = sized(20, 10);
    // The blue byte alone tells the values of i apart: its low 4 bits are those of i, and its high
    // 4 are those of i mixed with a value that depends on the low ones only. For i = 1 the color
    // is 0x0151B1.
    for (uint32_t i = 0; i < 200; ++i) put(image, (i * 1291u) << 4 ^ i * 0x010101u);
    return image;
}

// A 16 x 16 icon: a disc of 5 colors, white among them, on fully transparent pixels
// whose colors are all different.
Rgba binaryAlphaIcon() {
    const uint32_t colors[] = {0xFFFFFF, 0xC00000, 0x202020, 0xF0E000, 0x3070FF};
    Rgba image = sized(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Doubled coordinates put the center between pixels 7 and 8 without fractions. In the
            // top row dy is -15 and dx is odd, so the sum is at least 226, above 225, and the
            // whole row is transparent.
            const int dx = 2 * x - 15, dy = 2 * y - 15;
            if (dx * dx + dy * dy > 15 * 15)
                put(image, static_cast<uint32_t>(x * 4099 + y * 77), 0);
            else
                put(image, colors[(x / 3 + y / 4) % 5]);
        }
    return image;
}

// A photo-like gradient of 64 x 64 pixels, 4,096 colors.
Rgba gradient() {
    Rgba image = sized(64, 64);
    // Red depends on x alone and green on y alone, which makes each pixel's color unique. The
    // largest blue is (63 + 63) * 2 = 252, so no component spills into the next.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) put(image, (x * 4) << 16 | (y * 4) << 8 | ((x + y) * 2));
    return image;
}

// The code for None is a space, so leading and trailing blanks in the pixel rows count.
// noneXpmPixels repeats these rows and colors by hand; change both together.
constexpr const char *kNoneXpm =
    "/* XPM */\n"
    "static char *icon[] = {\n"
    "\"4 3 4 1\",\n"
    "\"  c None\",\n"
    "\". c #FFFFFF\",\n"
    "\"x c #000000\",\n"
    "\"o c #e71080\",\n"
    "\" .. \",\n"
    "\".xo.\",\n"
    "\" oo \"\n"
    "};\n";

// Spelled out independently of the tool, so that the "none" case has a source to be compared with.
Rgba noneXpmPixels() {
    const char *rows[] = {" .. ", ".xo.", " oo "};
    Rgba image = sized(4, 3);
    for (const char *row : rows)
        for (const char *c = row; *c != 0; ++c) {
            if (*c == ' ')
                put(image, 0, 0);
            else
                put(image, *c == '.' ? 0xFFFFFF : *c == 'x' ? 0x000000 : 0xE71080);
        }
    return image;
}

struct Case {
    const char *name;
    std::function<Rgba()> source;  // the pixels written as PNG; null: the XPM with None
    std::vector<std::string> options;
    // When false, only the comparison with the source is dropped; the other readers must still
    // agree with xpmtool.
    bool exact;   // the file keeps every pixel of the source
    bool direct;  // the direct-color layout: xpmtool alone reads it
};

class Interoperability : public ::testing::Test {
protected:
    // A missing program fails the test instead of skipping it, and a fatal failure here keeps the
    // test body from running.
    void SetUp() override {
        ASSERT_FALSE(std::string(IMAGEMAGICK_PROGRAM).empty()) << "ImageMagick (convert-im6.q16) is missing";
        ASSERT_FALSE(std::string(XPMTOPPM_PROGRAM).empty()) << "netpbm (xpmtoppm) is missing";
    }
};

TEST_F(Interoperability, EveryReaderSeesWhatXpmtoolReads) {
    const Case cases[] = {
        {"eight", eightColors, {}, true, false},
        {"twohundred", twoHundredColors, {}, true, false},
        {"icon", binaryAlphaIcon, {}, true, false},
        {"none", nullptr, {}, true, false},
        {"gradient", gradient, {}, true, false},
        {"gradient-256", gradient, {"--colors", "256"}, false, false},
        {"gradient-direct", gradient, {"--direct"}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For a PNG case this is only a path, and the file is written two steps below; the XPM
        // case takes its text from kNoneXpm.
        const std::string in =
            c.source ? scratchPath(std::string(c.name) + ".png") : fixture(std::string(c.name) + "-in.xpm", kNoneXpm);
        const Rgba source = c.source ? c.source() : noneXpmPixels();
        if (c.source) writeTestPng(in, source, true);
        const std::string out = scratchPath(std::string(c.name) + ".xpm");
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {in, out});
        ToolRun run = runTool(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // Without --colors or --direct, 4,096 colors are still written in the standard layout, and
        // the tool has to say so.
        if (std::string(c.name) == "gradient") {
            EXPECT_NE(run.err.find("saved as a standard XPM file of 4096 colors"), std::string::npos) << run.err;
        }

        Reading own = readWithXpmtool(out);
        ASSERT_EQ(own.error, "");
        if (c.exact) {
            EXPECT_EQ(difference(source, own.image), "") << "xpmtool against the source";
        }
        if (c.direct) continue;
        // The shared signature lets one loop run the three readers on the same output file.
        const std::pair<const char *, Reading (*)(const std::string &)> readers[] = {
            {"libXpm", readWithLibXpm}, {"ImageMagick", readWithImageMagick}, {"netpbm", readWithNetpbm}};
        for (const auto &[name, read] : readers) {
            Reading other = read(out);
            // Not fatal, so one reader's refusal does not hide what the others make of the file.
            EXPECT_EQ(other.error, "");
            if (other.error.empty()) {
                // Measured against xpmtool's reading and not the source, so the case reduced to
                // 256 colors can be checked too.
                EXPECT_EQ(difference(own.image, other.image), "") << name;
            }
        }
    }
}

}  // namespace
