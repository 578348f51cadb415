// workloads.h: the benchmark's images, generated from a fixed seed, as the pixels they
// hold and as the XPM text written for them into a scratch directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Colors are packed red | green << 8 | blue << 16.
inline uint32_t packRgb(uint32_t red, uint32_t green, uint32_t blue) { return red | green << 8 | blue << 16; }

struct Image {
    int width = 0;
    int height = 0;
    int charsPerPixel = 1;          // palette images: 1 or 2
    int bytesPerPixel = 1;          // 1: palette image; 2, 3, 4: direct color
    std::vector<uint32_t> palette;  // palette images: one packed color per color line
    std::vector<uint8_t> pixels;    // width * height * bytesPerPixel bytes, rows top first
    // Standard files of more than 256 colors (read in X11 reading at 32 bits per pixel,
    // their pixels as the load delivers them, blue, green, red, alpha): each pixel's
    // color line. Empty for the others, whose pixels are their lines.
    std::vector<uint32_t> lines;
    std::string path;         // where its XPM text was written
    uint64_t textBytes = 0;   // the size of that file
    uint64_t valuesEnd = 0;   // the bytes up to the values string's closing quote
    uint64_t commentEnd = 0;  // the bytes up to the opening comment's closing */
    // Icons drawn like real files (realIcon): each color line's specification as
    // written ("None", a name or a hexadecimal form), and the whole text. Empty for the
    // images whose text xpmText lays out as the saver does.
    std::vector<std::string> specs;
    std::string text;
    unsigned traits = 0;  // realIcon's kTab, kSymbols, kComments, kCrlf

    uint64_t pixelCount() const { return uint64_t(width) * uint64_t(height); }
    // Whether color line k is the None color, and whether any line gives a name.
    bool isNone(size_t k) const { return k < specs.size() && specs[k] == "None"; }
    bool hasNames() const;
    // The packed color of pixel i of a palette image.
    uint32_t rgb(uint64_t i) const { return palette[pixels[i]]; }
    // The color line of pixel i.
    uint32_t lineOf(uint64_t i) const { return lines.empty() ? pixels[i] : lines[i]; }
};

// A named set of images read or written together in one benchmark iteration.
struct Workload {
    std::string name;
    std::vector<Image> images;

    uint64_t textBytes() const;
    uint64_t pixelCount() const;
};

// The 64 characters of the pixel codes, as written by the saver.
inline constexpr char kCodeAlphabet[] = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The characters of real files' codes: the printable ones but the quote mark and the
// backslash, the space (mostly None) first.
inline constexpr char kIconCodeAlphabet[] =
    " .+@#$%&*=-;>,')!~{]^/(_:<[}|1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ`";

// A deterministic generator (splitmix64), so every run sees the same images.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // Uniform in [0, bound).
    uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }

private:
    uint64_t state_;
};

// Pixels come in runs of 1 to this many of one value, a random value per run, as the
// flat areas of drawings and icons do; runs go on across row ends.
inline constexpr uint32_t kLongestRun = 16;

// A palette image over colors random colors, in runs.
Image paletteImage(Random &random, int width, int height, int colors);
// A direct-color image of random pixel values, in runs.
Image directImage(Random &random, int width, int height, int bytesPerPixel);

// The ways of writing that realIcon chooses per file.
enum IconTrait : unsigned { kTab = 1, kSymbols = 2, kComments = 4, kCrlf = 8 };

// The loader's color for None; realIcon puts it into the palette of None lines.
inline constexpr uint32_t kNoneRgb = 178 | 192 << 8 | 220 << 16;

// An icon drawn like the icons of desktop packages, with its text: per file, the pixel
// count (median 24x24, nine in ten at most 48x48, a few up to 600x450), the number of
// colors (at most 2, 3 to 16, 17 to 64, 65 to 256 in about 13, 61, 18 and 10 of 100
// files), 1 character per pixel (2 in about 11 of 100, always above 92 colors), colors
// as #RRGGBB, #RRRRGGGGBBBB or names of the loader's table as real files spell them,
// None, a tab between key and color, s keys, comments and CRLF line ends, each in the
// share of files that real icons show.
// With manyColors above 256: an icon of 257 to manyColors colors instead (as many as it
// has pixels at most), 2 characters per pixel, at least 32x32, colors as #RRGGBB or
// #RRRRGGGGBBBB, read in X11 reading at 32 bits per pixel.
Image realIcon(Random &random, int manyColors = 0);
// Two lines on what a batch of such icons holds, to compare with the shares above.
std::string describeIcons(const std::vector<Image> &images);

// A standard file of `colors` random #RRGGBB colors, more than 256, with codes of
// charsPerPixel characters of `alphabet`, the first the least significant (as writers
// count them); its pixels in runs of 1 to longestRun of one color. Read in X11 reading,
// at 32 bits per pixel.
Image standardImage(Random &random, int width, int height, int colors, int charsPerPixel, const char *alphabet,
                    uint32_t longestRun = kLongestRun);

// The XPM text of an image, as the saver lays it out: codes from kCodeAlphabet, colors
// as #RRRRGGGGBBBB, one character per pixel up to 64 colors, otherwise two; direct
// color as 256 gray lines and one two-character code per pixel byte.
std::string xpmText(const Image &image);
// The number of bytes up to and including the closing quote of the first string
// outside comments (the values string); 0 when the text holds none.
uint64_t valuesStringEnd(const std::string &text);
// Writes the image's text to path and records both, and the values string's end, in
// the image.
void writeXpm(Image &image, const std::string &path);

// A fresh scratch directory; removeTree deletes it with everything inside.
std::string makeScratchDir();
void removeTree(const std::string &dir);

}  // namespace bench
