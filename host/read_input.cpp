// read_input.cpp: the input's format from its content, then the filter's load or the
// host's PNG or PNM reader, and the bitmap made of what was read.
#include "host/read_input.h"

#include "host/png_codec.h"
#include "host/pnm_codec.h"
#include "host/xpm_io.h"

namespace xpmtool {

std::string readInput(const Filter &filter, const std::string &path, const std::string &name,
                      const ConvertOptions &options, ImageFormat to, HostBitmap &bitmap) {
    InputFormat input = identifyInput(filter, path, name);
    if (input.format == ImageFormat::Unknown) return input.message;
    if (input.format == ImageFormat::Xpm) {
        std::string error = loadXpm(filter, path, name, input.info, options.maxPixels, bitmap);
        if (error.empty() && !options.opaque) markNoneTransparent(bitmap);
        return error;
    }
    RgbaImage image;
    std::string error = input.format == ImageFormat::Png ? readPng(path, name, options.maxPixels, image)
                                                         : readPnm(path, name, options.maxPixels, image);
    if (!error.empty()) return error;
    if (!bitmapFromRgba(image, bitmap, to == ImageFormat::Xpm)) return name + ": the image is too large to hold";
    return {};
}

}  // namespace xpmtool
