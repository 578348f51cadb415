// png_files.h: PNG files for the tool's tests, written and read with libpng's own
// simplified interface, so the tool's codec is never its own oracle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Rgba {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // red, green, blue, alpha
    bool indexed = false;         // read from a palette PNG
};

// Writes image to path as 8-bit RGBA, or RGB without withAlpha.
void writeTestPng(const std::string &path, const Rgba &image, bool withAlpha);

// The bytes of a PNG file that holds only its header (width, height, bit depth and
// color type as given; a palette of one entry when it is indexed), an empty image data
// chunk and its end: enough for a reader to
// learn the size before it fails on the pixels.
std::string pngHeaderOnly(uint32_t width, uint32_t height, int bitDepth, int colorType);

// Reads path as 8-bit RGBA; a test failure and an empty image when it cannot.
Rgba readTestPng(const std::string &path);

}  // namespace testsupport
