// make_seeds.cpp: writes the seed corpora of the fuzz targets: small XPM files of every
// layout and of the shapes that stress a reader, save requests of every depth, and PNG
// and PNM files of every form that xpmtool reads.
#include "fuzz/save_input.h"
#include "fuzz/save_with_input.h"
#include "tests/support/png_writer.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The 64 characters serve as base-64 digits for pixel codes. None of them is a quote or a
// backslash, so a code can stand inside a quoted line without escaping.
const char kAlphabet[] = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Writes the high digit first, so k must stay in 0 to 4095: 100 gives "#I" (100 / 64 = 1, 100 % 64
// = 36). The braces build a string of two characters.
std::string code2(int k) { return {kAlphabet[k / 64], kAlphabet[k % 64]}; }

// Leaves the array open behind the values line: the caller appends color lines, rows and the
// closing brace. The values go in as given, so a caller can add an XPMEXT word or padding to them.
std::string header(const std::string &values) {
    return "/* XPM */\nstatic char *seed[] = {\n/* width height num_colors chars_per_pixel */\n\"" + values + "\",\n";
}

// A direct-color file of the saver's form: 256 gray lines, then rows of two-character
// codes, bytesPerPixel codes per pixel.
std::string directColor(unsigned long colors, int bytesPerPixel, int width, int height) {
    // The color count goes into the values line alone; 256 color lines follow whatever it says. A
    // count of 65535 thus announces far more colors than the file lists.
    std::string s = header(std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(colors) + " 2");
    s += "/* colors */\n";
    char line[64];
    for (int k = 0; k < 256; ++k) {
        // Repeating the byte six times gives three 16-bit components with equal halves: k = 128
        // becomes #808080808080. A line takes 22 characters, well inside the buffer.
        std::snprintf(line, sizeof line, "\"%s c #%02x%02x%02x%02x%02x%02x\",\n", code2(k).c_str(), k, k, k, k, k, k);
        s += line;
    }
    s += "/* pixels */\n";
    for (int y = 0; y < height; ++y) {
        s += '"';
        // The remainder keeps each code among the 256 defined above: x = 7, y = 0 gives 259 % 256
        // = 3, written ".b". A row of 3 pixels at 2 bytes each has 6 codes, so 12 characters.
        for (int x = 0; x < width * bytesPerPixel; ++x) s += code2((x * 37 + y * 11) % 256);
        // The last row has no comma, since the closing brace comes next.
        s += y + 1 < height ? "\",\n" : "\"\n";
    }
    return s + "};\n";
}

// A palette file with n colors of cpp characters, each color line in the given form.
std::string palette(int n, int cpp, int width, int height) {
    std::string s = header(std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(n) + " " +
                           std::to_string(cpp));
    // Writes the low digit first, the reverse of code2, and pads with '.': with two characters 1
    // is "#." and 64 is ".#". Codes stay distinct as long as n is at most 64 to the power cpp.
    auto code = [cpp](int k) {
        std::string c;
        for (int i = 0; i < cpp; ++i, k /= 64) c += kAlphabet[k % 64];
        return c;
    };
    char line[64];
    for (int k = 0; k < n; ++k) {
        // The masks keep each component to two digits: k = 40 gives #281808. Each component
        // depends on k modulo 256, so from color 256 on the values repeat under new codes; a
        // palette of 300 has 44 such repeats.
        std::snprintf(line, sizeof line, "\"%s c #%02X%02X%02X\",\n", code(k).c_str(), k & 255, (k * 7) & 255,
                      (k * 13) & 255);
        s += line;
    }
    for (int y = 0; y < height; ++y) {
        s += '"';
        // Shifts the colors by one per row. The remainder keeps every pixel on a defined color and
        // needs n above 0. Small images use few of the colors: 16 by 16 pixels reach index 30 at
        // most.
        for (int x = 0; x < width; ++x) s += code((x + y) % n);
        s += y + 1 < height ? "\",\n" : "\"\n";
    }
    return s + "};\n";
}

// Each pair is a file name and the file's bytes. Names must differ within a list, because writeAll
// would overwrite the earlier file of the same name.
std::vector<std::pair<std::string, std::string>> xpmSeeds() {
    std::vector<std::pair<std::string, std::string>> v;
    auto add = [&v](const std::string &name, const std::string &text) { v.emplace_back(name, text); };
    const std::string two = header("4 3 2 1") + "\"a c #FF0000\",\n\"b c None\",\n\"abba\",\n\"baab\",\n\"abab\"\n};\n";
    add("palette1", two);
    // 65 is the smallest count that one character of the alphabet cannot cover; the last color is
    // the first whose second character is not '.'.
    add("palette2", palette(65, 2, 9, 4));
    add("palette3", palette(5, 3, 4, 4));
    add("palette7", palette(3, 7, 3, 2));
    add("palette8", palette(3, 8, 3, 2));
    add("palette256", palette(256, 2, 16, 16));
    add("direct16", directColor(65535, 2, 3, 2));
    add("direct24", directColor(16777215, 3, 2, 2));
    // The count is 2^32 - 1, which is why directColor takes an unsigned long: that type holds at
    // least 32 bits on every platform, while an int would not hold the value.
    add("direct32", directColor(4294967295ul, 4, 2, 1));
    add("direct300", directColor(300, 2, 1, 1));
    // What X11 reading reads beyond the contract: a standard file of more than 256
    // colors, names of several words and numbered names, keys as words, every
    // hexadecimal length, rows without commas.
    add("standard300", palette(300, 2, 12, 3));
    add("standard300c3", palette(300, 3, 12, 3));
    add("x11words", header("4 2 5 1") +
                        "\"a c sandy brown m white\",\n\"b g4 #FFF000888 g gray 50 s sym\",\n\"c c None\",\n"
                        "\"d m black c Blue4\"\n\"e c #B2C0DC\"\n\"abcd\"\n\"edcb\"\n};\n");
    // With two characters per pixel, the blank or tab behind each letter belongs to the code, and
    // keys start after it. The six characters of the row are three pixels.
    add("keys", header("3 1 3 2") +
                    "\"a  m white c #000000 g blue\",\n\"b  s sym c light blue\",\n"
                    "\"c\tg4 #123 m none\",\n\"a b c \"\n};\n");
    add("names", header("4 1 4 1") +
                     "\"a c Dark Slate Grey\",\n\"b c light goldenrod yellow\",\n\"c c #FFFFF\",\n"
                     "\"d c #0123456789ab\",\n\"abcd\"};\n");
    add("comments",
        "/*xPm*/\n/* \" a quote */ static /**/ char *c[] = { /*/ x */\n\"2 2 2 1\" /* */,\n"
        "/* colors */ \"a c red\", /* between */\n\"b c blue\"/**/,\n"
        "\"ab\" /* row */,\n\"/*\"};\n/* trailing");
    // X11 reading's other syntaxes: XPM2's lines and Lisp, XPM1; names with spaces,
    // keys it falls back to, rgb: and rgbi:.
    add("xpm2", "! XPM2\n! note\n3 2 3 1\na c red\nb c pale turquoise\nc c None\nabc\ncba\n");
    add("lisp", "; XPM2 Lisp\n(setq p '(\n\"2 2 2 1\" ; v\n\"a c red\"\n\"b c rgbi:0.5/1/0\"\n\"ab\"\n\"ba\"))\n");
    add("xpm1",
        "#define i_format 1\n#define i_width 2\n#define i_height 1\n#define i_ncolors 2\n"
        "#define i_chars_per_pixel 1\nstatic char *i_colors[] = {\"a\", \"red\", \"b\", \"rgb:f/80/0\"};\n"
        "static char *i_pixels[] = {\"ab\"};\n");
    // The c values here are an unknown name and five hexadecimal digits, which do not divide into
    // three components; the third color has no c key at all.
    add("fallback", "! XPM\n\"3 1 3 1\",\n\"a c nosuch m white\",\n\"b c #12345 g4 black\",\n\"c s edge\",\n\"abc\"\n");
    // The color's code is a blank, so the row of two blanks is two pixels and must not be trimmed.
    add("crlf", "/* XPM */\r\nstatic char *c[] = {\r\n\"2 1 1 1\",\r\n\"  c #00FF00\",\r\n\"  \"\r\n};\r\n");
    // "1 1 1 1" is 7 characters, so 73 blanks make a values line of exactly 80; the next seed has
    // 81.
    add("values80", header("1 1 1 1" + std::string(73, ' ')) + "\"a c red\",\n\"a\"\n};\n");
    add("values81", header("1 1 1 1" + std::string(74, ' ')) + "\"a c red\",\n\"a\"\n};\n");
    add("longspec", header("1 1 2 1") + "\"a c " + std::string(39, 'x') + "\",\n\"b g " + std::string(45, 'y') +
                        " c blue\",\n\"a\"\n};\n");
    add("longkey", header("1 1 1 1") + "\"a color red mono white\",\n\"a\"\n};\n");
    // A hex escape takes in every hexadecimal digit that follows it, so the blank after \xff also
    // keeps the c from becoming part of the escape.
    add("bytesFF", header("2 2 2 1") + "\"\xff c #ffffff\",\n\"\x01 c black\",\n\"\xff\x01\",\n\"\x01\xff\"\n};\n");
    const char nul[] = "/* XPM */\n\"2 1 2 1\",\n\"\0 c red\",\n\"x c \0blue\",\n/*\0*/\"x\0\"";
    // The length is passed explicitly because the text holds NUL bytes: built from the pointer
    // alone, the string would end at the first one. The subtraction drops just the terminator the
    // compiler adds.
    add("nul", std::string(nul, sizeof nul - 1));
    // For a width of 3 the rows have 2, 6 and 3 characters, the last with text behind its closing
    // quote.
    add("rows", header("3 3 2 1") + "\"a c red\",\n\"b c blue\",\n\"ab\",\n\"abab,a\",\n\"bbb\" junk\n};\n");
    add("undefined", header("2 1 1 1") + "\"a c red\",\n\"az\"\n};\n");
    add("nokey", header("1 1 2 1") + "\"a\",\n\"b \",\n\"a\"\n};\n");
    add("empty", header("0 0 1 1") + "\"a c red\"\n};\n");
    // Three rows are present but empty, as a height of 3 with a width of 0 asks.
    add("width0", header("0 3 1 1") + "\"a c red\",\n\"\",\n\"\",\n\"\"\n};\n");
    add("negative", header("-1 -2 1 1") + "\"a c red\",\n\"a\"\n};\n");
    add("huge", header("2147483647 2147483647 4294967295 7") + "\"aaaaaaa c red\",\n\"aaaaaaa\"\n};\n");
    // Each side fits in 32 bits but the product is 2^32, which wraps to 0 in 32-bit arithmetic.
    add("overflow", header("65536 65536 2 7") + "\"aaaaaaa c red\",\n\"aaaaaaa\"\n};\n");
    // Ends inside the string of its only row; the next seed ends inside a comment where that row
    // should stand.
    add("unterminated", header("1 1 1 1") + "\"a c red\",\n\"a");
    add("opener", header("1 1 1 1") + "\"a c red\",\n/*");
    add("nocomment", "static char *x[] = {\n\"1 1 1 1\",\n\"a c red\",\n\"a\"};\n");
    // The details X11 reading reports: hotspot and XPMEXT, comments in each place, keys.
    add("details",
        "/* XPM */\n/* hints */\nstatic char *icon_xpm[] = {\n\"3 2 3 1 1 0 XPMEXT\",\n"
        "\"a c red s active color\",\n/* colors */\n\"b m white g4 #808080 g gray c None\",\n\"c s x\",\n"
        "/* pixels */\n\"aba\",\n/* last */\n\"bab\",\n\"XPMEXT copyright  notice\",\n\"(c) 1999\",\n"
        "\"XPMEXT\",\n\"XPMENDEXT\"\n};\n");
    add("extfirst", header("1 1 1 1 XPMEXT 7 8") + "\"a c red\",\n\"a\",\n\"junk\",\n\"XPMEXTname\",\n\"" +
                        std::string(1500, 'l') + "\"\n};\n");
    add("longcomment", "/* XPM */\nstatic char *c[] = {\n/*" + std::string(8190, 'c') +
                           "*/\n\"1 1 1 1\",\n\"a c red\",\n"
                           "/**/\n\"a\"\n};\n");
    return v;
}

std::vector<std::pair<std::string, std::string>> saveSeeds() {
    // The multiplier 97 is odd, so any 256 bytes in a row hold each value once and the pool holds
    // each four times. The bytes are the same on every run.
    std::string pool;
    for (int i = 0; i < 1024; ++i) pool += static_cast<char>((i * 97 + 13) & 0xFF);
    using fuzzsave::encode;
    // beginGetRows throwing: byte 6 of 255 decodes as kBeginThrows.
    std::string throwing = encode(0, 3, 3, 4, 1, -1, "throws", pool);
    // encode has no parameter for the result of beginGetRows and leaves byte 6 at 0, which decodes
    // as 1. Patched to 0xFF it is -1 as a signed byte, and -1 + 10 = 9.
    throwing[6] = static_cast<char>(0xFF);
    // Depth indices into fuzzsave::kDepths: 0 is 8, 2 is 16, 3 is 24, 4 is 32, 6 is 4.
    return {
        {"p1", encode(0, 5, 3, 2, 1, -1, "a.xpm", pool)},
        {"p64", encode(0, 8, 8, 64, 0, -1, "tree.big.xpm", pool)},
        {"p65", encode(0, 9, 4, 65, 1, -1, "x", pool)},
        {"p256", encode(0, 16, 16, 256, 1, -1, "\"quote\\*/.xpm", pool)},
        {"p0", encode(0, 0, 0, 0, 1, -1, "none", pool)},
        {"p300", encode(0, 2, 2, 300, 1, -1, "many", pool)},
        {"d16", encode(2, 3, 2, 0, 1, -1, "d16.xpm", pool)},
        {"d24", encode(3, 4, 3, 0, 0, -1, "1digit", pool)},
        {"d32", encode(4, 2, 2, 0, 1, 1, "d32", pool)},
        {"w0", encode(3, 0, 4, 0, 1, -1, "w0", pool)},
        {"h0", encode(0, 4, 0, 3, 1, -1, "h0", pool)},
        {"hneg", encode(0, 4, -2, 3, 1, -1, "hneg", pool)},
        {"bad", encode(6, 4, 4, 3, 1, -1, "bad", pool)},
        {"failing", encode(0, 4, 4, 3, 2, 0, "failing", pool)},
        {"getthrows", encode(3, 4, 4, 0, 1, 2, "getthrows", pool)},
        {"beginthrows", throwing},
        {"longname", encode(0, 2, 2, 2, 1, -1, std::string(45, 'n') + ".xpm", pool)},
        {"latin1", encode(0, 2, 2, 2, 1, -1, "caf\xe9.xpm", pool)},
    };
}

// Write requests of every depth: records with codes, texts, a hotspot, comments, a name and
// extensions, from words of the dictionary and from the pool's own bytes, and failing rows.
std::vector<std::pair<std::string, std::string>> saveWithSeeds() {
    using fuzzsavewith::encode;
    // Each byte value occurs twice in these 512 bytes, NUL included, so the pool also splits into
    // texts.
    std::string pool;
    for (int i = 0; i < 512; ++i) pool += static_cast<char>((i * 59 + 17) & 0xFF);
    const char words[] = "red\0None\0sandy brown\0#FF0000\0s\0icon_name\0a */ b\0";
    // The NULs separate the texts, so the words are copied by length, including the NUL that ends
    // the last one. The raw seeds use this string, so that their first texts are words with a
    // meaning and the later ones arbitrary bytes.
    std::string texts = std::string(words, sizeof words - 1) + pool;
    // Depth indices into fuzzsavewith::kDepths: 0 is 8, 1 is 16, 2 is 24, 3 is 32. flags:
    // 2 a hotspot, 4 None, (failure << 3), (pass << 6); parts: comments 1, 2, 4, a name 8,
    // values out of range 16.
    return {
        {"p2", encode(0, false, 5, 3, 1, 0, 2, 0, 0, pool)},
        {"p256", encode(0, false, 16, 16, 255, 4, 8, 1, 7, pool)},
        {"pnone", encode(0, false, 7, 5, 20, 6, 4, 2, 15, pool)},
        {"d16", encode(1, false, 9, 4, 40, 0, 3, 0, 8, pool)},
        {"d24", encode(2, false, 30, 20, 90, 2, 6, 1, 3, pool)},
        {"d32none", encode(3, false, 40, 30, 120, 6, 10, 3, 31, pool)},
        {"raw32", encode(3, true, 12, 6, 10, 4, 5, 2, 15, texts)},
        {"raw8", encode(0, true, 8, 8, 16, 2, 6, 1, 7, texts)},
        {"beginfails", encode(3, false, 4, 4, 3, 1 << 3, 2, 0, 0, pool)},
        {"getfails", encode(2, false, 4, 4, 3, 2 << 3 | 1 << 6, 2, 0, 0, pool)},
        {"getthrows", encode(0, false, 4, 4, 3, 3 << 3, 2, 0, 0, pool)},
        {"empty", encode(3, false, 0, 0, 0, 0, 0, 0, 0, pool)},
    };
}

// A PNG file of libpng's simplified writer: a pattern of pixels in the given format,
// indices into a map of `colors` entries when it has a colormap.
std::string pngOf(uint32_t width, uint32_t height, png_uint_32 format, unsigned colors = 0) {
    // libpng requires the record to be zeroed, its opaque pointer included, before the version and
    // the image fields are set.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    image.colormap_entries = colors;
    // The macro computes bytes from the fields set above, so it must come after them. Linear
    // formats take two bytes per component: 2 by 2 pixels of linear RGBA are 32 bytes. With a
    // colormap a pixel is one index byte.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // With a map, the remainder keeps each index below the number of entries; at most 256 entries
    // fit a byte.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(colors > 0 ? i % colors : (i * 37 + 11) & 0xFF);
    // Sized by the entries and the format's components: 16 RGBA entries take 64 bytes. Without a
    // colormap the entry count is 0 and so is the size.
    std::vector<uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
    for (std::size_t i = 0; i < colormap.size(); ++i) colormap[i] = static_cast<uint8_t>(i * 53);
    const void *map = colors > 0 ? colormap.data() : nullptr;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only stores the size needed. The second call takes that size as the
    // buffer's capacity and replaces it by the bytes written. The zero before the pixels keeps
    // 16-bit samples, the one after them means tightly packed rows. Failure returns an empty
    // string, which main reports.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, map) == 0) return {};
    std::string bytes(size, '\0');
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, map) == 0) return {};
    bytes.resize(size);
    return bytes;
}

// An interlaced (Adam7) PNG of libpng's full writer, which the simplified one does not
// make: 8-bit RGB or, with alpha, RGBA.
std::string interlacedPng(uint32_t width, uint32_t height, bool alpha) {
    // Widened before the multiplication, so that the stride and the sizes derived from it are
    // computed as size_t.
    const std::size_t stride = std::size_t{width} * (alpha ? 4 : 3);
    std::vector<uint8_t> pixels(stride * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 41 + 3);
    std::vector<png_bytep> rows(height);
    // The row pointers point into pixels, which must not be resized or destroyed before the writer
    // returns.
    for (uint32_t y = 0; y < height; ++y) rows[y] = pixels.data() + y * stride;
    return testsupport::pngOfRows(width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                                  PNG_INTERLACE_ADAM7, rows.data());
}

std::vector<std::pair<std::string, std::string>> hostSeeds() {
    // 96 bytes cover the longest raster cut from them, the 24 bytes of p7_3: 4 pixels of 3
    // samples, two bytes each because the maximum 1000 exceeds 255. p6_short has 5 of the 48 bytes
    // its header calls for.
    std::string samples;
    for (int i = 0; i < 96; ++i) samples += static_cast<char>((i * 29 + 7) & 0xFF);
    // Stops after "DEPTH " so that each seed continues with its own depth; all four have 4 pixels.
    const std::string pam = "P7\nWIDTH 2\nHEIGHT 2\nDEPTH ";
    return {
        {"gray.png", pngOf(5, 3, PNG_FORMAT_GRAY)},
        {"graya.png", pngOf(3, 3, PNG_FORMAT_GA)},
        {"rgb.png", pngOf(4, 2, PNG_FORMAT_RGB)},
        {"rgba.png", pngOf(2, 4, PNG_FORMAT_RGBA)},
        {"rgba16.png", pngOf(2, 2, PNG_FORMAT_LINEAR_RGB_ALPHA)},
        {"gray16.png", pngOf(3, 1, PNG_FORMAT_LINEAR_Y)},
        {"map2.png", pngOf(9, 2, PNG_FORMAT_RGB | PNG_FORMAT_FLAG_COLORMAP, 2)},
        {"map16.png", pngOf(7, 3, PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP, 16)},
        {"map256.png", pngOf(16, 16, PNG_FORMAT_RGB | PNG_FORMAT_FLAG_COLORMAP, 256)},
        {"adam7.png", interlacedPng(9, 7, false)},
        {"adam7a.png", interlacedPng(3, 10, true)},
        {"p5", "P5\n4 2\n255\n" + samples.substr(0, 8)},
        {"p5_15", "P5 3 1 15\n" + samples.substr(0, 3)},
        {"p5_16bit", "P5\n2 2\n65535\n" + samples.substr(0, 8)},
        {"p6", "P6 # a comment\n2 # width\n3\n255\n" + samples.substr(0, 18)},
        {"p6_short", "P6\n4 4\n255\n" + samples.substr(0, 5)},
        {"p7_1", pam + "1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n" + samples.substr(0, 4)},
        {"p7_2", pam + "2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n" + samples.substr(0, 8)},
        {"p7_3", pam + "3\nMAXVAL 1000\nTUPLTYPE RGB\nENDHDR\n" + samples.substr(0, 24)},
        {"p7_4", pam + "4\nMAXVAL 255\n# note\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + samples.substr(0, 16)},
        {"p3", "P3 1 1 255\n1 2 3\n"},
        {"p6_huge", "P6 2147483647 2147483647 255\n" + samples.substr(0, 6)},
    };
}

// Stops at the first failure and leaves the files already written in place. An existing file of
// the same name is replaced.
bool writeAll(const std::string &dir, const std::vector<std::pair<std::string, std::string>> &seeds) {
    for (const auto &[name, bytes] : seeds) {
        std::string path = dir + "/" + name;
        // Binary mode keeps line ends and NUL bytes as they are on platforms that translate text
        // files.
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        // The result is kept rather than returned at once, so that the file is closed after a
        // short write too. An empty seed counts as written.
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // Buffered bytes may reach the disk only on closing, so a failure there counts as a failed
        // write.
        if (std::fclose(f) != 0 || !ok) return false;
    }
    return true;
}

}  // namespace

// make_seeds XPM-DIR SAVE-DIR HOST-DIR SAVE-WITH-DIR: the directories must exist.
int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_seeds XPM-DIR SAVE-DIR HOST-DIR SAVE-WITH-DIR\n");
        return 2;
    }
    // Built and checked before anything is written, so that an empty PNG ends the run without
    // leaving a partial corpus.
    std::vector<std::pair<std::string, std::string>> host = hostSeeds();
    for (const auto &[name, bytes] : host) {
        if (bytes.empty()) {
            std::fprintf(stderr, "make_seeds: libpng did not write %s\n", name.c_str());
            return 1;
        }
    }
    // The order of the arguments decides which corpus goes where. The first directory that fails
    // skips the rest, and errno is then still there for perror.
    if (!writeAll(argv[1], xpmSeeds()) || !writeAll(argv[2], saveSeeds()) || !writeAll(argv[3], host) ||
        !writeAll(argv[4], saveWithSeeds())) {
        std::perror("make_seeds");
        return 1;
    }
    return 0;
}
