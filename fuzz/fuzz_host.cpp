// fuzz_host.cpp: xpmtool's own input code on arbitrary bytes through a file: the content
// identification, the PNM reader, the PNG reader around libpng and the XPM load, each
// into the host's bitmap as convert reads it. Each input ends as an RGBA image of the
// size its header gave, a column and a row at least, or as a sentence that names the
// file; info's header reading agrees with the full read, and nothing is left open or
// allocated. XPM is read as convert reads it by default, as X11 does.
#include <xpmfilter/xpmfilter.h>
#include "fuzz/fuzz_support.h"
#include "host/image/bitmap.h"
#include "host/image/format.h"
#include "host/image/png.h"

#include <zlib.h>

#include <string>
#include <vector>

namespace {

using namespace fuzzsupport;

// Small enough that an image at the limit stays far below the fuzzer's memory limit.
constexpr uint64_t kMaxPixels = uint64_t{1} << 22;
const std::string kName = "fuzzed input";

const xpmtool::Filter &linkedFilter() {
    static xpmtool::Filter filter;
    filter.info = fltInfo;
    filter.load = fltLoad;
    filter.save = fltSave;
    filter.infoWith = fltInfoWith;
    filter.loadWith = fltLoadWith;
    filter.version = fltVersion();
    return filter;
}

// The full read, as convert does it for an XPM output: the bitmap (a None entry for
// transparent pixels where it can) expanded back to RGBA, and its depth, or the sentence
// of the failure.
xpmtool::Failure readAsConvert(const xpmtool::Filter &filter, const std::string &path, xpmtool::RgbaImage &image,
                               int32_t &bitsPerPixel) {
    xpmtool::ReadOptions options;
    options.maxPixels = kMaxPixels;
    options.noneForTransparent = true;
    xpmtool::HostBitmap bitmap;
    std::vector<xpmtool::Message> warnings;
    if (xpmtool::Failure failed = xpmtool::readImage(filter, {path, kName}, options, bitmap, warnings)) return failed;
    for (const xpmtool::Message &warning : warnings)
        if (xpmtool::sentence(warning).find(kName) == std::string::npos) fail("a warning does not name the file");
    bitsPerPixel = bitmap.bitsPerPixel();
    image.width = bitmap.width();
    image.height = bitmap.height();
    image.pixels.resize(std::size_t{bitmap.width()} * static_cast<std::size_t>(bitmap.height()) * 4);
    for (int32_t y = 0; y < bitmap.height(); ++y)
        xpmtool::rowToRgba(bitmap, y,
                           image.pixels.data() + std::size_t{bitmap.width()} * 4 * static_cast<std::size_t>(y));
    return {};
}

// libpng refuses a critical chunk whose CRC is wrong, and nearly every change the fuzzer
// makes breaks one: so every chunk of a PNG input gets its right CRC, and the changes
// reach what lies behind it.
std::vector<uint8_t> withPngCrcs(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (!xpmtool::sniffPng({data, size})) return bytes;
    for (std::size_t at = 8; at + 12 <= size;) {
        const uint32_t length =
            uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length > size - at - 12) break;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, bytes.data() + at + 4, length + 4));
        uint8_t *out = bytes.data() + at + 8 + length;
        out[0] = static_cast<uint8_t>(crc >> 24), out[1] = static_cast<uint8_t>(crc >> 16);
        out[2] = static_cast<uint8_t>(crc >> 8), out[3] = static_cast<uint8_t>(crc);
        at += 12 + std::size_t{length};
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool limited = (krnTestLimitAlloc(kAllocLimit), true);
    (void)limited;
    const std::vector<uint8_t> input = withPngCrcs(data, size);
    writeInput(input.data(), input.size());
    static const std::string path = std::string(scratchDir()) + "/input.xpm";
    const xpmtool::Filter &filter = linkedFilter();

    xpmtool::RgbaImage image;
    int32_t bitsPerPixel = 0;
    xpmtool::Failure error = readAsConvert(filter, path, image, bitsPerPixel);
    const xpmtool::Description description =
        xpmtool::describeImage(filter, {path, kName}, xpmtool::ReadOptions{.maxPixels = kMaxPixels});
    const xpmtool::ImageHeader &info = description.header;
    expectNothingHeld("the host's readers");

    if (error) {
        if (xpmtool::sentence(*error).find(kName) == std::string::npos) fail("a failure does not name the file");
        return 0;
    }
    if (image.height < 0) fail("a negative height", image.height);
    const uint64_t pixels = uint64_t{image.width} * static_cast<uint64_t>(image.height);
    if (pixels == 0 || pixels > kMaxPixels)
        fail("an image of no pixels, or above the pixel limit, was read", static_cast<long long>(pixels));
    if (image.pixels.size() != pixels * 4) fail("RGBA size", static_cast<long long>(image.pixels.size()));
    // What info reads from the header alone is the image that was read.
    if (description.failure) fail("info refused a file that was read");
    if (info.width != image.width || info.height != static_cast<uint32_t>(image.height))
        fail("info's size differs from the image's", info.width, info.height);
    // An XPM file's depth is the one the filter delivered it in.
    if (std::string(info.format) == "XPM" && info.bitsPerPixel != static_cast<uint32_t>(bitsPerPixel))
        fail("info's depth differs from the XPM load's", info.bitsPerPixel, bitsPerPixel);
    return 0;
}
