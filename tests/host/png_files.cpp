// png_files.cpp: libpng's png_image calls behind the tests' PNG files.
#include "host/png_files.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

namespace testsupport {

void writeTestPng(const std::string &path, const Rgba &image, bool withAlpha) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgb;
    // Points at the caller's pixels without a copy. rgb is declared outside the branch below so
    // that its storage lives until the write.
    const void *data = image.pixels.data();
    if (!withAlpha) {
        for (std::size_t i = 0; i < image.pixels.size(); i += 4)
            rgb.insert(rgb.end(), {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]});
        png.format = PNG_FORMAT_RGB;
        data = rgb.data();
    }
    // The row stride of 0 tells libpng that the rows are packed, which holds for both buffers.
    ASSERT_NE(png_image_write_to_file(&png, path.c_str(), 0, data, 0, nullptr), 0) << png.message;
}

namespace {

void putBigEndian(std::string &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// A chunk: its length, type and data, and the CRC of the type and data.
void putChunk(std::string &out, const char *type, const std::string &data) {
    // The length counts the data alone, while the CRC also covers the four type characters; hence
    // the joined body below.
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type) + data;
    out += body;
    putBigEndian(out, static_cast<uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string pngHeaderOnly(uint32_t width, uint32_t height, int bitDepth, int colorType) {
    std::string png = "\x89PNG\r\n\x1A\n";
    std::string header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    // The last three bytes are the compression, filter and interlace methods. With two 4-byte
    // sizes the header comes to the 13 bytes that IHDR requires.
    header += {static_cast<char>(bitDepth), static_cast<char>(colorType), 0, 0, 0};
    putChunk(png, "IHDR", header);
    // An indexed image needs its palette before the image data; three zero bytes make one black
    // entry.
    if (colorType == PNG_COLOR_TYPE_PALETTE) putChunk(png, "PLTE", std::string(3, '\0'));
    putChunk(png, "IDAT", "");
    putChunk(png, "IEND", "");
    return png;
}

Rgba readTestPng(const std::string &path) {
    Rgba out;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << png.message;
        return out;
    }
    // Must be read before the next line replaces the file's format with the one wanted in memory.
    out.indexed = (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    png.format = PNG_FORMAT_RGBA;
    out.width = png.width;
    out.height = png.height;
    // PNG_IMAGE_SIZE depends on the format, so the buffer is sized only after RGBA is set: 4 bytes
    // per pixel.
    out.pixels.resize(PNG_IMAGE_SIZE(png));
    EXPECT_NE(png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr), 0) << png.message;
    return out;
}

}  // namespace testsupport
