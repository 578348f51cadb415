// png_writer.h: PNG files written into memory by libpng's full writer, for what its
// simplified one does not make (depths below 8, palettes of any size, Adam7 interlacing).
// Header-only and free of GoogleTest, so the fuzz targets' seed generator shares it.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The file of this header, the palette where there is one, and the rows (height
// pointers, each to at least a row's bytes); empty when libpng fails.
inline std::string pngOfRows(uint32_t width, uint32_t height, int bitDepth, int colorType, int interlace,
                             png_bytep *rows, const std::vector<png_color> &palette = {}) {
    std::string bytes;
    // Everything with a destructor exists before the setjmp that libpng's errors return to.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace testsupport
