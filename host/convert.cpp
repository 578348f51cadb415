// convert.cpp: one conversion: the input identified and read into the host's bitmap,
// the None color made transparent or kept, the colors reduced on request or for an XPM
// file that every reader opens, the bitmap written into a temporary file and renamed
// over the output or copied to standard output.
#include "host/convert.h"

#include "host/bitmap.h"
#include "host/output_file.h"
#include "host/png_codec.h"
#include "host/pnm_codec.h"
#include "host/quantize.h"
#include "host/read_input.h"
#include "host/scratch_dir.h"
#include "host/text.h"
#include "host/xpm_io.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <vector>

namespace xpmtool {

namespace {

constexpr const char *kStandardInputName = "standard input";
constexpr const char *kStandardOutputName = "standard output";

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

// The number of distinct colors of width x height RGBA pixels, every fully transparent
// pixel counted as one color.
uint64_t distinctColors(const std::vector<uint8_t> &rgba) {
    std::vector<uint32_t> colors(rgba.size() / 4);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const uint8_t *p = &rgba[4 * i];
        colors[i] = p[3] == 0 ? 0 : static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    std::sort(colors.begin(), colors.end());
    return static_cast<uint64_t>(std::unique(colors.begin(), colors.end()) - colors.begin());
}

// Reduces the bitmap to an 8-bit palette image of at most maxColors colors, unless it
// is one already; colorsBefore gets the number of colors it had. A palette XPM file
// holds no translucency: a pixel of alpha below 128 becomes transparent (the None
// entry, counted among the maxColors), every other pixel opaque; warning says so when
// some pixel was translucent.
std::string reduceColors(HostBitmap &bitmap, int maxColors, const std::string &in,
                         std::string &warning, uint64_t &colorsBefore) {
    if (bitmap.bitsPerPixel() == 8 && bitmap.desc().colorCount <= static_cast<uint32_t>(maxColors)) {
        colorsBefore = bitmap.desc().colorCount;
        return {};
    }
    const uint32_t width = bitmap.width();
    const int32_t height = bitmap.height();
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int32_t y = 0; y < height; ++y)
        rowToRgba(bitmap, y, rgba.data() + static_cast<std::size_t>(y) * width * 4);
    colorsBefore = distinctColors(rgba);
    bool translucent = false;
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        uint8_t &alpha = rgba[i];
        translucent = translucent || (alpha != 0 && alpha != 255);
        if (alpha < 128) {
            rgba[i - 3] = rgba[i - 2] = rgba[i - 1] = alpha = 0;
        } else {
            alpha = 255;
        }
    }
    // The quantizer mostly gives the transparent pixels an entry of their own, so the
    // first try fits; when it gives all its colors to opaque pixels, the None entry
    // needs one more, and a smaller limit leaves room for it.
    for (int limit = maxColors; limit >= 1; --limit) {
        QuantizedImage reduced;
        std::string error;
        if (!quantizeRgba(rgba.data(), width, static_cast<uint32_t>(height), limit, reduced, error))
            return in + ": cannot reduce the colors: " + error;
        if (!bitmap.reset(width, height, 8)) return in + ": the image is too large to hold";
        if (!paletteFromQuantized(reduced, rgba.data(), maxColors, bitmap)) continue;
        if (translucent)
            warning = in + ": warning: a palette holds no translucency: pixels of alpha below 128 "
                           "became transparent, the others opaque";
        return {};
    }
    return in + ": cannot reduce the colors: no palette of " + std::to_string(maxColors) + " colors fits";
}

void addLine(std::string &lines, const std::string &line) {
    if (!lines.empty()) lines += '\n';
    lines += line;
}

}  // namespace

std::string directColorWarning(const std::string &out, int bitsPerPixel) {
    return out + ": warning: saved in the direct-color layout (" + std::to_string(bitsPerPixel) +
           " bits per pixel); other XPM readers do not understand it; leave out --direct for a "
           "portable file";
}

std::string paletteNote(const std::string &out, const std::string &in, uint64_t colorsBefore,
                        uint32_t colorsAfter) {
    return out + ": note: " + in + " has " + std::to_string(colorsBefore) + " colors; saved as a palette of " +
           std::to_string(colorsAfter) + ", which every XPM reader opens; --direct keeps them all";
}

ConvertResult convertFile(const Filter &filter, const std::string &in, const std::string &out,
                          const ConvertOptions &options) {
    ConvertResult result;
    const bool fromStdin = in == kStandardStream, toStdout = out == kStandardStream;
    ImageFormat to = options.outputFormat != ImageFormat::Unknown ? options.outputFormat : formatOf(out);
    if (to == ImageFormat::Unknown) {
        result.message = toStdout ? std::string("standard output (-) needs --to FORMAT")
                                  : unknownFormatSentence(out);
        return result;
    }
    const std::string inName = fromStdin ? kStandardInputName : in;
    const std::string outName = toStdout ? kStandardOutputName : out;
    try {
        // The output first: an output that cannot be made fails before the work, and
        // the temporary file is there for the whole conversion (removed on every way
        // out, a signal included).
        OutputFile file;
        if (!toStdout && !file.create(out, result.message)) return result;
        const bool toStream = toStdout || file.isStream();
        ScratchDir scratch;
        std::string inPath;
        result.message = stageInput(scratch, fromStdin, in, inPath);
        if (!result.message.empty()) return result;
        if (toStream && !scratch.create(result.message)) return result;
        HostBitmap bitmap;
        result.message = readInput(filter, inPath, inName, options, to, bitmap);
        if (!result.message.empty()) return result;
        // To XPM, an image that a palette cannot hold becomes one of 256 colors, unless
        // --direct keeps it whole.
        const bool portable = to == ImageFormat::Xpm && options.colors == 0 && !options.direct &&
                              bitmap.bitsPerPixel() > 8;
        uint64_t colorsBefore = 0;
        if (options.colors > 0 || portable) {
            result.message = reduceColors(bitmap, portable ? 256 : options.colors, inName, result.warning,
                                          colorsBefore);
            if (!result.message.empty()) return result;
        }
        if (toStream) {
            // Standard output, a device or a pipe gets the image once it is whole. The
            // saver names an XPM image's array after the file's base name: "image".
            const std::string image = scratch.file(to == ImageFormat::Xpm ? "image.xpm" : "image");
            // A failure here is the private folder's (a full TMPDIR), and is named so.
            result.message = writeOutput(filter, to, image, image + " (the image for " + outName + ")", bitmap);
            if (!result.message.empty()) return result;
            if (toStdout) {
                result.message = copyToDescriptor(image, STDOUT_FILENO, outName);
            } else {
                file.copyIn(image, result.message);
            }
            if (!result.message.empty()) return result;
        } else {
            result.message = writeOutput(filter, to, file.tempPath(), out, bitmap);
            if (!result.message.empty()) return result;
            if (!file.commit(result.message)) return result;
        }
        if (to == ImageFormat::Xpm && bitmap.bitsPerPixel() > 8)
            addLine(result.warning, directColorWarning(outName, bitmap.bitsPerPixel()));
        if (portable)
            addLine(result.warning, paletteNote(outName, inName, colorsBefore, bitmap.desc().colorCount));
    } catch (const std::bad_alloc &) {
        result.message = inName + ": out of memory";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace xpmtool
