// workloads.h: the benchmark's images, generated from a fixed seed, as the pixels they
// hold and as the XPM text written for them into a scratch directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Colors are packed red | green << 8 | blue << 16.
inline uint32_t packRgb(uint32_t red, uint32_t green, uint32_t blue) {
    return red | green << 8 | blue << 16;
}

struct Image {
    int width = 0;
    int height = 0;
    int charsPerPixel = 1;        // palette images: 1 or 2
    int bytesPerPixel = 1;        // 1: palette image; 2, 3, 4: direct color
    std::vector<uint32_t> palette;  // palette images: one packed color per color line
    std::vector<uint8_t> pixels;    // width * height * bytesPerPixel bytes, rows top first
    std::string path;               // where its XPM text was written
    uint64_t textBytes = 0;         // the size of that file

    uint64_t pixelCount() const { return uint64_t(width) * uint64_t(height); }
    // The packed color of pixel i of a palette image.
    uint32_t rgb(uint64_t i) const { return palette[pixels[i]]; }
};

// A named set of images read or written together in one benchmark iteration.
struct Workload {
    std::string name;
    std::vector<Image> images;

    uint64_t textBytes() const;
    uint64_t pixelCount() const;
};

// The 64 characters of the pixel codes, as written by the saver.
inline constexpr char kCodeAlphabet[] =
    ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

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

// The XPM text of an image, as the saver lays it out: codes from kCodeAlphabet, colors
// as #RRRRGGGGBBBB, one character per pixel up to 64 colors, otherwise two; direct
// color as 256 gray lines and one two-character code per pixel byte.
std::string xpmText(const Image &image);
// Writes the image's text to path and records both in the image.
void writeXpm(Image &image, const std::string &path);

// A fresh scratch directory; removeTree deletes it with everything inside.
std::string makeScratchDir();
void removeTree(const std::string &dir);

}  // namespace bench
