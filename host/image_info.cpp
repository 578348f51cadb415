// image_info.cpp: the size and depth of an input from its header alone, by the same
// identification of the content as convert.
#include "host/image_info.h"

#include "host/image_format.h"
#include "host/pixel_limit.h"
#include "host/png_codec.h"
#include "host/pnm_codec.h"
#include "host/status_text.h"

namespace xpmtool {

// Identifies the input, fills one ImageHeader from whichever probe fits the format, and then runs
// the checks that the formats share. An empty message is the sign of success between these steps:
// a probe's failure skips the pixel limit, and ok and the sizes are set just when both passed. A
// refused image can therefore have opened true and a format name while its sizes stay 0.
InputInfo describeInput(const Filter &filter, const std::string &path, const std::string &displayName,
                        uint64_t maxPixels) {
    InputInfo result;
    InputFormat input = identifyInput(filter, path, displayName);
    result.opened = input.opened;
    ImageHeader header;
    switch (input.format) {
    case ImageFormat::Unknown: result.message = input.message; return result;
    case ImageFormat::Xpm:
        // The loader refuses a negative size.
        if (input.info.width < 0 || input.info.height < 0) {
            result.message = statusSentence(Operation::Load, FLT_UNSUPPORTED_FORMAT, displayName);
            return result;
        }
        result.format = "XPM";
        header.width = static_cast<uint32_t>(input.info.width);
        header.height = static_cast<uint32_t>(input.info.height);
        header.bitsPerPixel = input.info.bitsPerPixel;
        break;
    case ImageFormat::Png:
        result.format = "PNG";
        result.message = probePng(path, displayName, header);
        break;
    default: {
        // Pnm covers three kinds of file; the probe sets kind, which then picks the name.
        PnmKind kind = PnmKind::Ppm;
        result.message = probePnm(path, displayName, header, kind);
        result.format = kind == PnmKind::Pgm ? "PGM" : kind == PnmKind::Ppm ? "PPM" : "PAM";
        break;
    }
    }
    if (result.message.empty()) result.message = pixelLimitSentence(displayName, header.width, header.height, maxPixels);
    if (!result.message.empty()) return result;
    result.ok = true;
    result.width = header.width;
    result.height = header.height;
    result.bitsPerPixel = header.bitsPerPixel;
    // Rounds a row's bits up to whole 32-bit units, in 64 bits so that a wide row does not
    // overflow: 10 pixels of 24 bits are 240 bits, (240 + 31) >> 3 is 33, and clearing the low two
    // bits gives 32 bytes.
    const uint64_t rowBytes = ((uint64_t{header.bitsPerPixel} * header.width + 31) >> 3) & ~uint64_t{3};
    result.imageSize = rowBytes * header.height;
    return result;
}

}  // namespace xpmtool
