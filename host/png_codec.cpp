// png_codec.cpp: the PNG reader and writer on libpng's simplified (png_image) interface,
// which keeps libpng's error jumps inside libpng.
#include "host/png_codec.h"

#include "host/text.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace xpmtool {

namespace {

struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(std::FILE *f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Frees what libpng holds for an image on every way out.
struct ImageGuard {
    png_image &image;
    ~ImageGuard() { png_image_free(&image); }
};

}  // namespace

// The result is valid only when "" comes back: out's size and pixels are set before the last step
// that can fail.
std::string readPng(const std::string &path, RgbaImage &out) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return path + ": cannot open: " + errnoText(errno);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Declared after file, so it is destroyed first and libpng lets go of the image while the
    // stream it reads from is still open.
    ImageGuard guard{image};
    if (png_image_begin_read_from_stdio(&image, file.get()) == 0)
        return path + ": not a PNG file: " + image.message;
    // Must be taken before the next line overwrites format, which until then describes the file
    // rather than the output asked for.
    out.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    // The height has to fit the signed out.height. Dividing instead of multiplying keeps the check
    // itself from overflowing: with a 32-bit size_t and a height of 40000, the widest image let
    // through is 4294967295 / 4 / 40000 = 26843 columns.
    if (image.height > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        image.width > std::numeric_limits<std::size_t>::max() / 4 / image.height)
        return path + ": the image is too large";
    out.width = image.width;
    out.height = static_cast<int32_t>(image.height);
    try {
        out.pixels.assign(static_cast<std::size_t>(image.width) * 4 * image.height, 0);
    } catch (const std::exception &) {
        return path + ": out of memory";
    }
    // A row stride of 0 means rows packed at width * 4 bytes, which is how the buffer was sized.
    if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0)
        return path + ": corrupt PNG data: " + image.message;
    return {};
}

// Picks the libpng format that matches the bitmap's own byte order, so that only 16-bit pixels
// need a converted copy. The file is written at path, while messages name displayName, so the two
// may differ.
std::string writePng(const std::string &path, const std::string &displayName,
                     const HostBitmap &bitmap) {
    if (bitmap.width() == 0 || bitmap.height() == 0)
        return "cannot write " + displayName + ": a PNG image has at least one row and column";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = bitmap.width();
    image.height = static_cast<uint32_t>(bitmap.height());
    const void *pixels = bitmap.row(0);
    auto stride = static_cast<png_int_32>(bitmap.stride());
    if (bitmap.stride() > static_cast<std::size_t>(std::numeric_limits<png_int_32>::max()))
        return "cannot write " + displayName + ": the rows are too long for PNG";
    // Both buffers live outside the switch because the write call after it still reads them.
    std::vector<uint8_t> colormap;
    std::vector<uint8_t> expanded;
    switch (bitmap.bitsPerPixel()) {
    case 8: {
        // Every index must name a colormap entry, so the map reaches the largest index.
        uint32_t entries = bitmap.desc().colorCount;
        // With a colorCount of 16 and a largest index of 20, entries ends at 21.
        for (int32_t y = 0; y < bitmap.height(); ++y)
            for (uint32_t x = 0; x < bitmap.width(); ++x)
                if (bitmap.row(y)[x] >= entries) entries = bitmap.row(y)[x] + 1u;
        // Only colorCount can exceed 256 here, since a byte index gives at most 255 + 1.
        if (entries > 256) entries = 256;
        if (entries == 0) entries = 1;
        for (uint32_t i = 0; i < entries; ++i) {
            const PaletteEntry &e = bitmap.desc().palette[i];
            colormap.insert(colormap.end(), {e.red, e.green, e.blue});
        }
        image.format = PNG_FORMAT_RGB | PNG_FORMAT_FLAG_COLORMAP;
        image.colormap_entries = entries;
        break;
    }
    case 16: {
        // One row of scratch space, refilled for each row; its alpha bytes are dropped in the copy
        // to expanded.
        std::vector<uint8_t> rgba(static_cast<std::size_t>(bitmap.width()) * 4);
        expanded.resize(static_cast<std::size_t>(bitmap.width()) * 3 * image.height);
        uint8_t *dst = expanded.data();
        for (int32_t y = 0; y < bitmap.height(); ++y) {
            rowToRgba(bitmap, y, rgba.data());
            for (uint32_t x = 0; x < bitmap.width(); ++x, dst += 3)
                dst[0] = rgba[4 * x], dst[1] = rgba[4 * x + 1], dst[2] = rgba[4 * x + 2];
        }
        image.format = PNG_FORMAT_RGB;
        pixels = expanded.data();
        // The bitmap's stride does not describe expanded, whose rows are packed at width * 3
        // bytes.
        stride = 0;
        break;
    }
    case 24:
        // The pixels are stored blue first; naming that order lets libpng swap the samples as it
        // writes.
        image.format = PNG_FORMAT_BGR;
        break;
    default:
        image.format = PNG_FORMAT_BGRA;
        break;
    }
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels, stride,
                                colormap.empty() ? nullptr : colormap.data()) == 0) {
        std::string why = image.message;
        png_image_free(&image);
        return "cannot write " + displayName + ": " + why;
    }
    return {};
}

}  // namespace xpmtool
