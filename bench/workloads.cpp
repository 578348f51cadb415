// workloads.cpp: generates the benchmark's images and writes their XPM text, laid out
// as the saver writes it, so every reader under test sees the same files.
#include "bench/workloads.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace bench {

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

uint64_t Random::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Image paletteImage(Random &random, int width, int height, int colors) {
    Image image;
    image.width = width;
    image.height = height;
    image.charsPerPixel = colors <= 64 ? 1 : 2;
    for (int k = 0; k < colors; ++k) {
        uint32_t c = static_cast<uint32_t>(random.next());
        image.palette.push_back(packRgb(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF));
    }
    image.pixels.resize(image.pixelCount());
    for (size_t i = 0; i < image.pixels.size();) {
        const auto color = static_cast<uint8_t>(random.below(static_cast<uint32_t>(colors)));
        for (uint32_t n = 1 + random.below(kLongestRun); n > 0 && i < image.pixels.size(); --n)
            image.pixels[i++] = color;
    }
    return image;
}

Image directImage(Random &random, int width, int height, int bytesPerPixel) {
    Image image;
    image.width = width;
    image.height = height;
    image.charsPerPixel = 2;
    image.bytesPerPixel = bytesPerPixel;
    const auto bytes = static_cast<size_t>(bytesPerPixel);
    image.pixels.resize(image.pixelCount() * bytes);
    for (size_t i = 0; i < image.pixels.size();) {
        const uint64_t pixel = random.next();
        for (uint32_t n = 1 + random.below(kLongestRun); n > 0 && i < image.pixels.size(); --n)
            for (size_t b = 0; b < bytes; ++b) image.pixels[i++] = static_cast<uint8_t>(pixel >> (8 * b));
    }
    return image;
}

namespace {

void appendCode(std::string &out, int k, int charsPerPixel) {
    if (charsPerPixel == 2) out += kCodeAlphabet[k / 64];
    out += kCodeAlphabet[k % 64];
}

void appendColorLine(std::string &out, int k, int charsPerPixel, uint32_t rgb) {
    char line[40];
    out += '"';
    appendCode(out, k, charsPerPixel);
    std::snprintf(line, sizeof line, " c #%02x00%02x00%02x00\",\n", rgb & 0xFF, rgb >> 8 & 0xFF,
                  rgb >> 16 & 0xFF);
    out += line;
}

}  // namespace

std::string xpmText(const Image &image) {
    bool direct = image.bytesPerPixel > 1;
    int colors = direct ? 256 : static_cast<int>(image.palette.size());
    unsigned long headerColors = !direct ? static_cast<unsigned long>(colors)
                                 : image.bytesPerPixel == 4
                                     ? 4294967295ul
                                     : (1ul << (8 * image.bytesPerPixel)) - 1;
    std::string out;
    out.reserve(image.pixels.size() * static_cast<size_t>(image.charsPerPixel) +
                static_cast<size_t>(image.height) * 4 + 64 * 1024);
    char line[200];
    out += "/* XPM */\nstatic char *image[] = {\n/* width height num_colors chars_per_pixel */\n";
    std::snprintf(line, sizeof line, "\"   %3d   %3d   %lu            %1d\",\n", image.width,
                  image.height, headerColors, image.charsPerPixel);
    out += line;
    out += "/* colors */\n";
    for (int k = 0; k < colors; ++k)
        appendColorLine(out, k, image.charsPerPixel,
                        direct ? packRgb(k, k, k) : image.palette[static_cast<size_t>(k)]);
    out += "/* pixels */\n";
    size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.bytesPerPixel);
    for (int y = 0; y < image.height; ++y) {
        out += '"';
        const uint8_t *row = image.pixels.data() + static_cast<size_t>(y) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) appendCode(out, row[i], image.charsPerPixel);
        out += y + 1 < image.height ? "\",\n" : "\"\n";
    }
    out += "};\n";
    return out;
}

void writeXpm(Image &image, const std::string &path) {
    std::string text = xpmText(image);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
        std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
    image.path = path;
    image.textBytes = text.size();
}

std::string makeScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "xpmbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    return pattern;
}

void removeTree(const std::string &dir) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace bench
