// convert.cpp: one conversion: the output's place made first, the input staged and read,
// the colors reduced on request or for a portable XPM file, the image written and committed.
#include "host/convert.h"

#include "host/image/bitmap.h"
#include "host/image/palette.h"
#include "host/sys/output_file.h"
#include "host/sys/scratch_dir.h"
#include "host/sys/staged_input.h"

#include <cstdio>
#include <new>

namespace xpmtool {

namespace {

// The warning for an XPM file saved in the direct-color layout.
Message directColorWarning(const std::string &out, int bitsPerPixel) {
    return Message::warning(out,
                 "saved in the direct-color layout (" + std::to_string(bitsPerPixel) +
                     " bits per pixel); other XPM readers do not understand it; leave out --direct for a "
                     "portable file");
}

// The note for an image of more colors, or of translucent pixels, reduced to a palette
// XPM file by default.
Message paletteNote(const std::string &out, const std::string &in, uint64_t colorsBefore, uint32_t colorsAfter) {
    return Message::note(out,
                 in + " has " + std::to_string(colorsBefore) + " colors; saved as a palette of " +
                     std::to_string(colorsAfter) + ", which every XPM reader opens; --direct keeps them all");
}

// The work of convertFile; a failure ends it.
Failure convert(const Filter &filter, const std::string &in, const std::string &out, const ConvertOptions &options,
                const std::string &inName, std::vector<Message> &warnings) {
    const ImageFormat to = options.outputFormat;
    // The output first: an output that cannot be made fails before the work, and the
    // temporary file is there for the whole conversion (removed on every way out, a
    // signal included). The saver names an XPM image's array after the file's base
    // name: "image" for standard output, a device or a pipe.
    ScratchDir scratch;
    OutputFile file;
    if (Failure failed = file.create(out, scratch, to == ImageFormat::Xpm ? "image.xpm" : "image")) return failed;
    std::string inPath;
    if (Failure failed = stageInput(scratch, in, inPath)) return failed;

    ReadOptions read;
    read.maxPixels = options.maxPixels;
    read.dialect = options.dialect;
    read.opaque = options.opaque;
    read.noneForTransparent = to == ImageFormat::Xpm;
    // To XPM, an image that a palette cannot hold becomes one of 256 colors, unless
    // --direct keeps it whole; the quantizer takes the pixels as they were read.
    const bool mayReduce = options.colors > 0 || (to == ImageFormat::Xpm && !options.direct);
    HostBitmap bitmap;
    std::vector<uint8_t> rgba;
    if (Failure failed = readImage(filter, NamedFile{inPath, inName}, read, bitmap, warnings, mayReduce ? &rgba : nullptr))
        return failed;
    const bool portable = to == ImageFormat::Xpm && options.colors == 0 && !options.direct && bitmap.bitsPerPixel() > 8;
    ColorReduction reduction;
    if (options.colors > 0 || portable) {
        if (options.threads > 0) setQuantizerThreads(options.threads);
        if (Failure failed = reduceColors(bitmap, std::move(rgba), portable ? 256 : options.colors, inName, reduction))
            return failed;
        if (reduction.translucent)
            warnings.push_back(Message::warning(inName,
                                  "a palette holds no translucency: pixels of alpha below 128 became "
                                                "transparent, the others opaque"));
    }
    const bool movedNone = to == ImageFormat::Xpm && keepNoneColorOpaque(bitmap);
    if (Failure failed = writeImage(filter, to, file.file(), bitmap)) return failed;
    if (Failure failed = file.commit()) return failed;
    if (movedNone)
        warnings.push_back(Message::note(file.targetName(),
                              "opaque pixels of 178, 192, 220 were saved as 178, 192, 221: an XPM file holds that "
                                             "color as None, which every reader shows transparent"));
    if (to == ImageFormat::Xpm && bitmap.bitsPerPixel() > 8)
        warnings.push_back(directColorWarning(file.targetName(), bitmap.bitsPerPixel()));
    if (portable)
        warnings.push_back(paletteNote(file.targetName(), inName, reduction.colorsBefore, bitmap.desc().colorCount));
    return {};
}

}  // namespace

ConvertResult convertFile(const Filter &filter, const std::string &in, const std::string &out,
                          const ConvertOptions &options) {
    ConvertResult result;
    const std::string inName = in == kStandardStream ? kStandardInputName : in;
    try {
        result.failure = convert(filter, in, out, options, inName, result.warnings);
    } catch (const std::bad_alloc &) {
        result.failure = Message(Message::Plain, inName, "out of memory");
    }
    return result;
}

int runConvert(const Filter &filter, const std::string &in, const std::string &out, const ConvertOptions &options,
               bool quiet) {
    ConvertResult result = convertFile(filter, in, out, options);
    for (const Message &warning : result.warnings) printMessage(warning, quiet);
    if (!result.failure) return 0;
    printMessage(*result.failure);
    return 1;
}

}  // namespace xpmtool
