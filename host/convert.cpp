// convert.cpp: one conversion: the input read into the host's bitmap, the bitmap written
// into a temporary file beside the output and renamed over it.
#include "host/convert.h"

#include "host/bitmap.h"
#include "host/output_file.h"
#include "host/png_codec.h"
#include "host/pnm_codec.h"
#include "host/quantize.h"
#include "host/text.h"
#include "host/xpm_io.h"

#include <algorithm>
#include <new>
#include <vector>

namespace xpmtool {

namespace {

std::string readInput(const Filter &filter, ImageFormat format, const std::string &path,
                      HostBitmap &bitmap) {
    if (format == ImageFormat::Xpm) return loadXpm(filter, path, bitmap);
    RgbaImage image;
    std::string error = format == ImageFormat::Png ? readPng(path, image) : readPnm(path, image);
    if (!error.empty()) return error;
    if (!bitmapFromRgba(image, bitmap)) return path + ": the image is too large to hold";
    return {};
}

std::string writeOutput(const Filter &filter, ImageFormat format, const std::string &path,
                        const std::string &target, HostBitmap &bitmap) {
    switch (format) {
    case ImageFormat::Xpm: return saveXpm(filter, bitmap, path, target);
    case ImageFormat::Png: return writePng(path, target, bitmap);
    case ImageFormat::Pgm: return writePnm(path, target, PnmKind::Pgm, bitmap);
    case ImageFormat::Pam: return writePnm(path, target, PnmKind::Pam, bitmap);
    default: return writePnm(path, target, PnmKind::Ppm, bitmap);
    }
}

// Reduces the bitmap to an 8-bit palette image of at most maxColors colors, unless it
// is one already. Palette XPM files hold no transparency, so every pixel becomes
// opaque; warning says so when some pixel was not.
std::string reduceColors(HostBitmap &bitmap, int maxColors, const std::string &in,
                         std::string &warning) {
    if (bitmap.bitsPerPixel() == 8 && bitmap.desc().colorCount <= static_cast<uint32_t>(maxColors))
        return {};
    const uint32_t width = bitmap.width();
    const int32_t height = bitmap.height();
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    bool translucent = false;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = rgba.data() + static_cast<std::size_t>(y) * width * 4;
        rowToRgba(bitmap, y, row);
        for (uint32_t x = 0; x < width; ++x) {
            translucent = translucent || row[4 * x + 3] != 255;
            row[4 * x + 3] = 255;
        }
    }
    QuantizedImage reduced;
    std::string error;
    if (!quantizeRgba(rgba.data(), width, static_cast<uint32_t>(height), maxColors, reduced, error))
        return in + ": cannot reduce the colors: " + error;
    if (!bitmap.reset(width, height, 8)) return in + ": the image is too large to hold";
    const std::size_t entries = reduced.paletteRgba.size() / 4;
    for (std::size_t i = 0; i < entries; ++i) {
        const uint8_t *c = &reduced.paletteRgba[i * 4];
        bitmap.desc().palette[i] = PaletteEntry{c[2], c[1], c[0], 0};
    }
    bitmap.desc().colorCount = static_cast<uint32_t>(entries);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *src = reduced.indices.data() + static_cast<std::size_t>(y) * width;
        std::copy(src, src + width, bitmap.row(y));
    }
    if (translucent)
        warning = in + ": warning: --colors gives an image without transparency; its "
                       "translucent pixels became opaque";
    return {};
}

}  // namespace

std::string directColorWarning(const std::string &out, int bitsPerPixel) {
    return out + ": warning: saved in the direct-color layout (" + std::to_string(bitsPerPixel) +
           " bits per pixel); other XPM readers do not understand it; use --colors 256 for a "
           "portable file";
}

ImageFormat formatOf(const std::string &path) {
    std::string ext = extensionOf(path);
    if (ext == "xpm") return ImageFormat::Xpm;
    if (ext == "png") return ImageFormat::Png;
    if (ext == "pgm") return ImageFormat::Pgm;
    if (ext == "ppm") return ImageFormat::Ppm;
    if (ext == "pam") return ImageFormat::Pam;
    if (ext == "pnm") return ImageFormat::Pnm;
    return ImageFormat::Unknown;
}

std::string unknownFormatSentence(const std::string &path) {
    return path + ": unknown image format; the name must end in .xpm, .png, .ppm, .pgm, .pam or .pnm";
}

ConvertResult convertFile(const Filter &filter, const std::string &in, const std::string &out,
                          const ConvertOptions &options) {
    ConvertResult result;
    ImageFormat from = formatOf(in);
    ImageFormat to = formatOf(out);
    if (from == ImageFormat::Unknown || to == ImageFormat::Unknown) {
        result.message = unknownFormatSentence(from == ImageFormat::Unknown ? in : out);
        return result;
    }
    try {
        HostBitmap bitmap;
        result.message = readInput(filter, from, in, bitmap);
        if (!result.message.empty()) return result;
        if (options.colors > 0) {
            result.message = reduceColors(bitmap, options.colors, in, result.warning);
            if (!result.message.empty()) return result;
        }
        OutputFile file;
        if (!file.create(out, result.message)) return result;
        result.message = writeOutput(filter, to, file.tempPath(), out, bitmap);
        if (!result.message.empty()) return result;
        if (!file.commit(result.message)) return result;
        if (to == ImageFormat::Xpm && bitmap.bitsPerPixel() > 8)
            result.warning = directColorWarning(out, bitmap.bitsPerPixel());
    } catch (const std::bad_alloc &) {
        result.message = in + ": out of memory";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace xpmtool
