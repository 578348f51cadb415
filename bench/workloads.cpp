// workloads.cpp: generates the benchmark's images and writes their XPM text, laid out
// as the saver writes it, so every reader under test sees the same files.
#include "bench/workloads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace bench {

// Adds the sizes that writeXpm stored in the images, so the images must have been written first.
uint64_t Workload::textBytes() const {
    uint64_t sum = 0;
    for (const Image &image : images) sum += image.textBytes;
    return sum;
}

uint64_t Workload::pixelCount() const {
    uint64_t sum = 0;
    for (const Image &image : images) sum += image.pixelCount();
    return sum;
}

// True as soon as one color is given by name. None does not count, since it stands for
// transparency and appears in hexadecimal files too.
bool Image::hasNames() const {
    for (const std::string &spec : specs)
        if (spec != "None" && spec[0] != '#') return true;
    return false;
}

// One SplitMix64 step: the state moves on by an odd constant, so it passes through all 2^64 values
// before repeating, and the rest mixes its bits. Equal seeds give equal images, so adding,
// dropping or reordering a draw in the generators changes all that follows.
uint64_t Random::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Generates an image of one-byte color indexes, so colors may be 256 at most. The text is left
// empty, and writeXpm then composes it with xpmText.
Image paletteImage(Random &random, int width, int height, int colors) {
    Image image;
    image.width = width;
    image.height = height;
    // One character tells 64 colors apart, so 64 colors take one and 65 take two.
    image.charsPerPixel = colors <= 64 ? 1 : 2;
    for (int k = 0; k < colors; ++k) {
        uint32_t c = static_cast<uint32_t>(random.next());
        image.palette.push_back(packRgb(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF));
    }
    image.pixels.resize(image.pixelCount());
    for (size_t i = 0; i < image.pixels.size();) {
        const auto color = static_cast<uint8_t>(random.below(static_cast<uint32_t>(colors)));
        // Pixels come in runs of one color, as drawn images have them. A run may go on into the
        // next row, and the last one is cut at the end of the image.
        for (uint32_t n = 1 + random.below(kLongestRun); n > 0 && i < image.pixels.size(); --n)
            image.pixels[i++] = color;
    }
    return image;
}

// Generates direct color, with pixels holding bytesPerPixel raw bytes for each pixel and no
// palette. Two characters are needed because xpmText writes each byte as a code of its own, and a
// byte has 256 values.
Image directImage(Random &random, int width, int height, int bytesPerPixel) {
    Image image;
    image.width = width;
    image.height = height;
    image.charsPerPixel = 2;
    image.bytesPerPixel = bytesPerPixel;
    const auto bytes = static_cast<size_t>(bytesPerPixel);
    image.pixels.resize(image.pixelCount() * bytes);
    for (size_t i = 0; i < image.pixels.size();) {
        // One draw serves a whole run; its low bytes become the pixel, lowest first. The inner
        // loop needs no check of its own, because the buffer holds whole pixels and i moves on by
        // whole pixels.
        const uint64_t pixel = random.next();
        for (uint32_t n = 1 + random.below(kLongestRun); n > 0 && i < image.pixels.size(); --n)
            for (size_t b = 0; b < bytes; ++b) image.pixels[i++] = static_cast<uint8_t>(pixel >> (8 * b));
    }
    return image;
}

namespace {

// Writes color k as a number in base 64, high digit first. With one character k must be below 64,
// or its high part would be lost.
void appendCode(std::string &out, int k, int charsPerPixel) {
    if (charsPerPixel == 2) out += kCodeAlphabet[k / 64];
    out += kCodeAlphabet[k % 64];
}

// Writes one color entry, red first from the low byte, with each 8-bit part followed by 00 to make
// 16 bits.
void appendColorLine(std::string &out, int k, int charsPerPixel, uint32_t rgb) {
    char line[40];
    out += '"';
    appendCode(out, k, charsPerPixel);
    std::snprintf(line, sizeof line, " c #%02x00%02x00%02x00\",\n", rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF);
    out += line;
}

}  // namespace

namespace {

// Names as real icon files spell them, with the colors that the loader's table gives
// them (the gray levels follow the table's rule, in grayLevel).
struct IconName {
    const char *name;
    // Packed with red in the low byte: orange, 0x0087FF, is red 255, green 135 and blue 0.
    uint32_t rgb;
};
// Some names appear in two spellings or cases, so that readers are tested on both.
constexpr IconName kIconNames[] = {
    {"black", 0x000000},         {"white", 0xFFFFFF},     {"Black", 0x000000},     {"White", 0xFFFFFF},
    {"red", 0x0000FF},           {"blue", 0xFF0000},      {"yellow", 0x00FFFF},    {"green", 0x00FF00},
    {"cyan", 0xFFFF00},          {"magenta", 0xFF00FF},   {"gray", 0x7E7E7E},      {"grey", 0x7E7E7E},
    {"LightGray", 0xA8A8A8},     {"lightgrey", 0xA8A8A8}, {"navy", 0x752323},      {"orange", 0x0087FF},
    {"brown", 0x2A2AA5},         {"gold", 0x00AADA},      {"purple", 0xF020A0},    {"maroon", 0x52008F},
    {"LightBlue", 0xFFE2B0},     {"SteelBlue", 0xAA7054}, {"DarkGreen", 0x2D5600}, {"ForestGreen", 0x699F50},
    {"DarkSlateGray", 0x4F4F2F}, {"wheat", 0xB3DEF5},     {"tan", 0x87B8DE},       {"khaki", 0x7EB3B3},
    {"pink", 0xC5B5FF},          {"salmon", 0x7A96E9},
};

// Gray0 to Gray100: N * 255 / 100 to the nearest, halves up; 50 and 90 are exceptions.
uint32_t grayLevel(uint32_t n) {
    // The formula below would give 128 for 50 and 230 for 90.
    if (n == 50) return 127;
    if (n == 90) return 229;
    // Doubling before the division rounds in whole numbers: for 10, which is 25.5 exactly, (5100 +
    // 100) / 200 gives 26.
    return (n * 255 * 2 + 100) / 200;
}

// The size of the array includes the terminating zero, which is not a code character.
constexpr uint32_t kIconCodeCount = sizeof kIconCodeAlphabet - 1;

// A pixel as X11 reading delivers a standard file of many colors: blue, green, red and
// alpha, None as its color, transparent.
void appendDelivered(std::vector<uint8_t> &out, uint32_t rgb, bool none) {
    // None keeps its color bytes and differs only in its alpha of 0.
    for (uint32_t shift : {16u, 8u, 0u}) out.push_back(static_cast<uint8_t>(rgb >> shift));
    out.push_back(none ? 0 : 255);
}

constexpr const char *kSymbolNames[] = {"iconColor1",     "iconColor2",        "background", "foreground",
                                        "topShadowColor", "bottomShadowColor", "selectColor"};

// Which of several shares, given in parts of 1000, the draw falls into.
template <size_t N>
size_t pick(Random &random, const uint32_t (&parts)[N]) {
    // The parts are summed, so they need not add up to exactly 1000. With 590, 120 and 330 the
    // total is 1040; a draw of 600 is past the first share, leaves 10, and falls into the second,
    // index 1.
    uint32_t total = 0;
    for (uint32_t p : parts) total += p;
    uint32_t r = random.below(total);
    for (size_t i = 0; i < N; ++i) {
        if (r < parts[i]) return i;
        r -= parts[i];
    }
    return N - 1;
}

// Uses up one draw at each call, whatever the answer.
bool chance(Random &random, uint32_t perThousand) { return random.below(1000) < perThousand; }

}  // namespace

// Generates an icon with the variety of real files: size, number of colors, spelling and layout
// are each drawn by weight. manyColors above 256 asks for a file with more colors than a byte can
// index; any other value leaves the ordinary choice in place. The text is built here, together
// with the pixels a reader should deliver.
Image realIcon(Random &random, int manyColors) {
    static constexpr int kSizes[][2] = {{16, 16}, {22, 22}, {24, 24},   {32, 32},   {48, 48},   {64, 64},
                                        {32, 24}, {96, 96}, {128, 128}, {256, 192}, {600, 450}, {400, 300}};
    // One weight for each entry of kSizes, in the same order; pick returns the index that both
    // share.
    static constexpr uint32_t kSizeParts[] = {200, 140, 210, 180, 185, 45, 20, 20, 13, 3, 1, 1};
    const int *size = kSizes[pick(random, kSizeParts)];

    static constexpr uint32_t kColorParts[] = {13, 61, 18, 10};
    static constexpr int kColorRange[][2] = {{1, 2}, {3, 16}, {17, 64}, {65, 256}};
    const int *range = kColorRange[pick(random, kColorParts)];
    // Both ends of the range are included: for 3 to 16 it is 3 plus a draw below 14.
    int colors = range[0] + static_cast<int>(random.below(static_cast<uint32_t>(range[1] - range[0] + 1)));
    if (colors == 1 && chance(random, 700)) colors = 2;  // one color is rarer than two
    // Replaces the size and the number of colors drawn above. With manyColors at 1000 the number
    // falls between 257 and 1000.
    if (manyColors > 256) {
        static constexpr int kManySizes[][2] = {{32, 32}, {48, 48}, {64, 64}, {96, 96}, {128, 128}};
        static constexpr uint32_t kManySizeParts[] = {300, 300, 200, 120, 80};
        size = kManySizes[pick(random, kManySizeParts)];
        colors = 257 + static_cast<int>(random.below(static_cast<uint32_t>(manyColors - 256)));
    }
    // No more colors than pixels. This matters only for files of many colors, since the smallest
    // ordinary size, 16 by 16, already has 256 pixels; a 32 by 32 icon stops at 1024.
    colors = std::min<int>(colors, size[0] * size[1]);
    const bool many = colors > 256;

    Image image;
    image.width = size[0];
    image.height = size[1];
    // Two characters where one cannot tell the colors apart, and now and then where one would do.
    // The second test makes its draw only when the first is false.
    image.charsPerPixel = colors > static_cast<int>(kIconCodeCount) || chance(random, 35) ? 2 : 1;

    // How the file writes its colors: 6 or 12 hexadecimal digits, or names alone (only
    // files of few colors do); some hexadecimal files name a few colors as well.
    static constexpr uint32_t kFormParts[] = {590, 120, 330};
    // Form 0 is 6 digits, 1 is 12 digits and 2 is names alone. A draw of 2 with more than 16
    // colors falls back to 6 digits.
    size_t form = pick(random, kFormParts);
    if (form == 2 && colors > 16) form = 0;
    // X11 reading gives some names other colors than the loader's table: none in files
    // of many colors, which only it reads.
    const bool namesToo = form != 2 && chance(random, 90) && !many;
    const bool upper = chance(random, 600);
    const bool none = chance(random, 730);
    const bool tab = chance(random, 750);
    const bool symbols = chance(random, 320);
    const bool comments = chance(random, 200);
    const bool crlf = chance(random, 20);

    // Kept apart from the specifications, because the codes are needed again when the rows are
    // written.
    std::vector<std::string> codes;
    for (int k = 0; k < colors; ++k) {
        auto ku = static_cast<uint32_t>(k);
        std::string code;
        if (image.charsPerPixel == 2) code += kIconCodeAlphabet[ku / kIconCodeCount];
        code += kIconCodeAlphabet[ku % kIconCodeCount];
        codes.push_back(code);

        std::string spec;
        uint32_t rgb;
        // None can only be the first color line, which is what describeIcons relies on when it
        // looks at color 0 alone.
        if (none && k == 0) {
            spec = "None";
            rgb = kNoneRgb;
        } else if (form == 2 || (namesToo && chance(random, 300))) {
            if (chance(random, 300)) {
                // The 101 values cover gray0 to gray100, ends included.
                uint32_t n = random.below(101);
                spec = std::string(chance(random, 500) ? "gray" : "grey") + std::to_string(n);
                if (chance(random, 200)) spec[0] = 'G';
                uint32_t g = grayLevel(n);
                rgb = packRgb(g, g, g);
            } else {
                const IconName &name = kIconNames[random.below(std::size(kIconNames))];
                spec = name.name;
                rgb = name.rgb;
            }
        } else {
            auto c = static_cast<uint32_t>(random.next());
            uint32_t r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
            rgb = packRgb(r, g, b);
            // The 12-digit form as real files have it: each byte written twice.
            const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
            // A byte of 0xAB becomes AB in the 6-digit form and ABAB in the 12-digit one.
            spec = "#";
            for (uint32_t part : {r, g, b})
                for (int times = form == 1 ? 2 : 1; times > 0; --times) {
                    spec += digits[part >> 4];
                    spec += digits[part & 15];
                }
        }
        // specs, palette and codes grow together, so one color line number indexes all three.
        image.specs.push_back(spec);
        image.palette.push_back(rgb);
    }

    if (many) {
        // Above 256 colors an index no longer fits a byte, so lines holds the color line of each
        // pixel and pixels holds the four delivered bytes. Otherwise pixels holds the indexes
        // themselves.
        image.bytesPerPixel = 4;
        image.lines.resize(image.pixelCount());
        // Reserved and not resized, because appendDelivered adds to the end.
        image.pixels.reserve(image.lines.size() * 4);
    } else {
        image.pixels.resize(image.pixelCount());
    }
    const size_t count = image.pixelCount();
    for (size_t i = 0; i < count;) {
        const uint32_t color = random.below(static_cast<uint32_t>(colors));
        for (uint32_t n = 1 + random.below(kLongestRun); n > 0 && i < count; --n) {
            if (many) {
                image.lines[i++] = color;
                appendDelivered(image.pixels, image.palette[color], image.isNone(color));
            } else {
                image.pixels[i++] = static_cast<uint8_t>(color);
            }
        }
    }

    // Records the choices that describeIcons counts, so that it need not search the text for them.
    image.traits = (tab ? kTab : 0u) | (symbols ? kSymbols : 0u) | (comments ? kComments : 0u) | (crlf ? kCrlf : 0u);
    const char *eol = crlf ? "\r\n" : "\n";
    std::string &out = image.text;
    out.reserve(image.pixels.size() * static_cast<size_t>(image.charsPerPixel + 1) + 64 * colors + 256);
    out += "/* XPM */";
    out += eol;
    out += chance(random, 500) ? "static char * icon_xpm[] = {" : "static const char *icon[] = {";
    out += eol;
    if (comments) (out += "/* columns rows colors chars-per-pixel */") += eol;
    char line[96];
    // Some files get a blank after the last number, which a reader has to accept.
    std::snprintf(line, sizeof line, "\"%d %d %d %d%s\",", image.width, image.height, colors, image.charsPerPixel,
                  chance(random, 300) ? " " : "");
    (out += line) += eol;
    const char sep = tab ? '\t' : ' ';
    for (int k = 0; k < colors; ++k) {
        auto ku = static_cast<size_t>(k);
        out += '"';
        out += codes[ku];
        out += ' ';
        // The first color line always gets an s entry when symbols is set, so the trait is true of
        // each file that carries it, even one with a single color.
        if (symbols && (k == 0 || chance(random, 500))) {
            ((out += 's') += sep) += none && k == 0 ? "None" : kSymbolNames[random.below(std::size(kSymbolNames))];
            out += ' ';
        }
        ((out += 'c') += sep) += image.specs[ku];
        out += "\",";
        out += eol;
    }
    if (comments) (out += "/* pixels */") += eol;
    // The closing brace follows the last row either on the same line or on the next; both occur in
    // real files.
    const bool braceOnRow = chance(random, 500);
    for (int y = 0; y < image.height; ++y) {
        out += '"';
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(image.width);
        // lineOf gives the color line of a pixel in either layout, so this loop serves both.
        for (size_t x = 0; x < static_cast<size_t>(image.width); ++x) out += codes[image.lineOf(row + x)];
        out += '"';
        if (y + 1 < image.height) {
            out += ',';
            out += eol;
        } else if (!braceOnRow) {
            out += eol;
        }
    }
    (out += "};") += eol;
    return image;
}

// Generates a four-byte image whose color codes come from the caller's alphabet and length, to
// vary how a reader looks codes up. The alphabet must not be empty, and longestRun must be at
// least 1.
Image standardImage(Random &random, int width, int height, int colors, int charsPerPixel, const char *alphabet,
                    uint32_t longestRun) {
    Image image;
    image.width = width;
    image.height = height;
    image.charsPerPixel = charsPerPixel;
    image.bytesPerPixel = 4;
    const auto base = static_cast<uint32_t>(std::strlen(alphabet));
    std::string &out = image.text;
    char line[96];
    std::snprintf(line, sizeof line, "/* XPM */\nstatic char *image[] = {\n\"%d %d %d %d\",\n", width, height, colors,
                  charsPerPixel);
    out += line;
    std::vector<std::string> codes;
    for (int k = 0; k < colors; ++k) {
        std::string code(static_cast<size_t>(charsPerPixel), alphabet[0]);
        auto rest = static_cast<uint32_t>(k);
        // Writes k in base strlen(alphabet), lowest digit first, over a code already filled with
        // the first character. With the alphabet ab and three characters, 5 gives the digits 1, 0,
        // 1 and so bab.
        for (size_t at = 0; at < code.size() && rest > 0; ++at, rest /= base) code[at] = alphabet[rest % base];
        // Digits left over mean that the code is too short: with ab and three characters, color 8
        // would otherwise share the code of color 0.
        if (rest > 0) throw std::runtime_error("more colors than codes");
        const auto c = static_cast<uint32_t>(random.next());
        image.palette.push_back(packRgb(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF));
        // line now holds the bare specification, used both for specs and for the color entry in
        // the text.
        std::snprintf(line, sizeof line, "#%02X%02X%02X", c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
        image.specs.push_back(line);
        ((((out += '"') += code) += " c ") += line) += "\",\n";
        codes.push_back(std::move(code));
    }
    image.lines.resize(image.pixelCount());
    image.pixels.reserve(image.lines.size() * 4);
    for (size_t i = 0; i < image.lines.size();) {
        const uint32_t color = random.below(static_cast<uint32_t>(colors));
        for (uint32_t n = 1 + random.below(longestRun); n > 0 && i < image.lines.size(); --n) {
            image.lines[i++] = color;
            // These images have no None line, so each pixel is opaque.
            appendDelivered(image.pixels, image.palette[color], false);
        }
    }
    // Four extra bytes a row cover its two quotes, the comma and the line feed.
    out.reserve(out.size() + image.lines.size() * static_cast<size_t>(charsPerPixel) + static_cast<size_t>(height) * 4 +
                8);
    for (int y = 0; y < height; ++y) {
        out += '"';
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) out += codes[image.lines[row + x]];
        out += y + 1 < height ? "\",\n" : "\"\n";
    }
    out += "};\n";
    return image;
}

std::string describeIcons(const std::vector<Image> &images) {
    // Leaves before the code below would divide by zero and take the last element of an empty
    // vector.
    if (images.empty()) return "no icons";
    std::vector<uint64_t> pixels, bytes;
    size_t twoChars = 0, few = 0, upTo16 = 0, upTo64 = 0, many = 0, hex6 = 0, hex12 = 0, names = 0, none = 0, tabs = 0,
           symbols = 0, comments = 0, crlf = 0;
    uint64_t totalBytes = 0;
    for (const Image &image : images) {
        pixels.push_back(image.pixelCount());
        bytes.push_back(image.text.size());
        totalBytes += image.text.size();
        twoChars += image.charsPerPixel == 2;
        size_t colors = image.palette.size();
        few += colors <= 2;
        upTo16 += colors > 2 && colors <= 16;
        upTo64 += colors > 16 && colors <= 64;
        many += colors > 64;
        bool six = false, twelve = false;
        for (const std::string &spec : image.specs) {
            // The sizes include the #: 7 for six digits and 13 for twelve. A file counts once for
            // each form it contains, however many lines use it.
            six = six || (spec[0] == '#' && spec.size() == 7);
            twelve = twelve || (spec[0] == '#' && spec.size() == 13);
        }
        hex6 += six;
        hex12 += twelve;
        names += image.hasNames();
        none += image.isNone(0);
        tabs += (image.traits & kTab) != 0;
        symbols += (image.traits & kSymbols) != 0;
        comments += (image.traits & kComments) != 0;
        crlf += (image.traits & kCrlf) != 0;
    }
    // Sorted so that a position gives a quantile: of 4 values the median is the one at index 2,
    // the upper of the middle two.
    std::sort(pixels.begin(), pixels.end());
    std::sort(bytes.begin(), bytes.end());
    const double n = double(images.size());
    // Percent to the nearest whole number: 2 of 3 gives 66.7 and prints as 67.
    auto share = [n](size_t count) { return static_cast<int>(100.0 * double(count) / n + 0.5); };
    char text[512];
    std::snprintf(text, sizeof text,
                  "%zu icons; pixels median %llu, 90%% at most %llu, largest %llu; bytes mean %.0f, median %llu;\n"
                  "of 100 files: 2 cpp %d; colors <=2 %d, 3-16 %d, 17-64 %d, 65-256 %d; #RRGGBB %d, "
                  "#RRRRGGGGBBBB %d, names %d; None %d; tab %d; s key %d; comments %d; CRLF %d",
                  images.size(), static_cast<unsigned long long>(pixels[pixels.size() / 2]),
                  static_cast<unsigned long long>(pixels[pixels.size() * 9 / 10]),
                  static_cast<unsigned long long>(pixels.back()), double(totalBytes) / n,
                  static_cast<unsigned long long>(bytes[bytes.size() / 2]), share(twoChars), share(few), share(upTo16),
                  share(upTo64), share(many), share(hex6), share(hex12), share(names), share(none), share(tabs),
                  share(symbols), share(comments), share(crlf));
    return text;
}

// Composes the text for images that have none of their own. Direct color is written with a table
// of 256 gray levels, and each byte of a pixel is drawn as the code of its value.
std::string xpmText(const Image &image) {
    bool direct = image.bytesPerPixel > 1;
    int colors = direct ? 256 : static_cast<int>(image.palette.size());
    // Direct color announces the largest pixel value as its number of colors: 65535 for 2 bytes,
    // 16777215 for 3. The value for 4 bytes is written out, because a shift by 32 is undefined
    // where unsigned long has 32 bits.
    unsigned long headerColors = !direct                    ? static_cast<unsigned long>(colors)
                                 : image.bytesPerPixel == 4 ? 4294967295ul
                                                            : (1ul << (8 * image.bytesPerPixel)) - 1;
    std::string out;
    out.reserve(image.pixels.size() * static_cast<size_t>(image.charsPerPixel) + static_cast<size_t>(image.height) * 4 +
                64 * 1024);
    char line[200];
    out += "/* XPM */\nstatic char *image[] = {\n/* width height num_colors chars_per_pixel */\n";
    std::snprintf(line, sizeof line, "\"   %3d   %3d   %lu            %1d\",\n", image.width, image.height,
                  headerColors, image.charsPerPixel);
    out += line;
    out += "/* colors */\n";
    for (int k = 0; k < colors; ++k)
        appendColorLine(out, k, image.charsPerPixel, direct ? packRgb(k, k, k) : image.palette[static_cast<size_t>(k)]);
    out += "/* pixels */\n";
    size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.bytesPerPixel);
    for (int y = 0; y < image.height; ++y) {
        out += '"';
        const uint8_t *row = image.pixels.data() + static_cast<size_t>(y) * rowBytes;
        // Runs over bytes, not pixels: a row of 10 pixels of 3 bytes becomes 30 codes of two
        // characters.
        for (size_t i = 0; i < rowBytes; ++i) appendCode(out, row[i], image.charsPerPixel);
        out += y + 1 < image.height ? "\",\n" : "\"\n";
    }
    out += "};\n";
    return out;
}

uint64_t valuesStringEnd(const std::string &text) {
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            if (inString) return i + 1;
            inString = true;
        } else if (!inString && text.compare(i, 2, "/*") == 0) {
            const size_t close = text.find("*/", i + 2);
            if (close == std::string::npos) return 0;
            // Stops on the closing slash, and the loop's own step then moves past it.
            i = close + 1;
        }
    }
    return 0;
}

// Writes the image's own text if it has one, else what xpmText composes, and records the path and
// the offsets measured on exactly those bytes. It throws on failure and leaves the image's fields
// unchanged then.
void writeXpm(Image &image, const std::string &path) {
    std::string text = image.text.empty() ? xpmText(image) : image.text;
    FILE *f = std::fopen(path.c_str(), "wb");
    // The result of fclose counts too, because buffered bytes may reach the disk only there.
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
    image.path = path;
    image.textBytes = text.size();
    image.valuesEnd = valuesStringEnd(text);
    const size_t comment = text.find("*/");
    image.commentEnd = comment == std::string::npos ? 0 : comment + 2;
}

std::string makeScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "xpmbench.XXXXXX").string();
    // mkdtemp creates the directory and writes its unique name over the six X characters in place,
    // so pattern is the finished path from here on.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    return pattern;
}

void removeTree(const std::string &dir) {
    // With an error code remove_all reports failure there instead of throwing, so a directory that
    // cannot be removed does not end the run.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace bench
