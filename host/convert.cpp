// convert.cpp: one conversion: the input read into the host's bitmap, the bitmap written
// into a temporary file beside the output and renamed over it.
#include "host/convert.h"

#include "host/bitmap.h"
#include "host/output_file.h"
#include "host/png_codec.h"
#include "host/pnm_codec.h"
#include "host/text.h"
#include "host/xpm_io.h"

#include <new>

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

}  // namespace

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
                          const ConvertOptions &) {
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
        OutputFile file;
        if (!file.create(out, result.message)) return result;
        result.message = writeOutput(filter, to, file.tempPath(), out, bitmap);
        if (!result.message.empty()) return result;
        if (!file.commit(result.message)) return result;
    } catch (const std::bad_alloc &) {
        result.message = in + ": out of memory";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace xpmtool
