// png_files.cpp: libpng's png_image calls behind the tests' PNG files.
#include "host/png_files.h"

#include <gtest/gtest.h>
#include <png.h>

namespace testsupport {

void writeTestPng(const std::string &path, const Rgba &image, bool withAlpha) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgb;
    const void *data = image.pixels.data();
    if (!withAlpha) {
        for (std::size_t i = 0; i < image.pixels.size(); i += 4)
            rgb.insert(rgb.end(), {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]});
        png.format = PNG_FORMAT_RGB;
        data = rgb.data();
    }
    ASSERT_NE(png_image_write_to_file(&png, path.c_str(), 0, data, 0, nullptr), 0) << png.message;
}

Rgba readTestPng(const std::string &path) {
    Rgba out;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << png.message;
        return out;
    }
    out.indexed = (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    png.format = PNG_FORMAT_RGBA;
    out.width = png.width;
    out.height = png.height;
    out.pixels.resize(PNG_IMAGE_SIZE(png));
    EXPECT_NE(png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr), 0) << png.message;
    return out;
}

}  // namespace testsupport
