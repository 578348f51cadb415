// convert.cpp: one conversion: the output's place made first, the input staged and read
// with its details, the colors reduced on request (or for a filter that writes no standard
// file), the image written with what it held and committed.
#include "host/convert.h"

#include "host/image/bitmap.h"
#include "host/image/palette.h"
#include "host/image/scale.h"
#include "host/image/xpm_details.h"
#include "host/sys/output_file.h"
#include "host/sys/scratch_dir.h"
#include "host/sys/staged_input.h"

#include <cstdio>
#include <new>
#include <unordered_set>

namespace xpmtool {

namespace {

// The warning for an XPM file saved in the direct-color layout.
Message directColorWarning(const std::string &out, int bitsPerPixel) {
    return Message::warning(out,
                            "saved in the direct-color layout (" + std::to_string(bitsPerPixel) +
                                " bits per pixel); other XPM readers do not understand it; leave out --direct for a "
                                "standard file of its own colors");
}

// The note for an image of more colors, or of translucent pixels, reduced to a palette
// XPM file by default.
Message paletteNote(const std::string &out, const std::string &in, uint64_t colorsBefore, uint32_t colorsAfter) {
    return Message::note(out, in + " has " + std::to_string(colorsBefore) + " colors; saved as a palette of " +
                                  std::to_string(colorsAfter) +
                                  ", which every XPM reader opens; --direct keeps them all");
}

// The note for a standard file of more than 256 colors, which the filter's own hosts
// do not read.
Message standardNote(const std::string &out, uint64_t colors) {
    return Message::note(out, "saved as a standard XPM file of " + std::to_string(colors) +
                                  " colors, which X11 and other readers open; the filter's own hosts (fltLoad) read "
                                  "at most 256: --colors 256 makes a file they read");
}

// The distinct colors of a bitmap deeper than 8 bits, every fully transparent pixel one
// color, counted up to limit.
uint64_t colorsUpTo(const HostBitmap &bitmap, uint64_t limit) {
    std::unordered_set<uint32_t> seen;
    std::vector<uint8_t> rgba(std::size_t{bitmap.width()} * 4);
    for (int32_t y = 0; y < bitmap.height() && seen.size() < limit; ++y) {
        rowToRgba(bitmap, y, rgba.data());
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            const uint32_t alpha = rgba[i + 3];
            seen.insert(alpha == 0 ? 0u
                                   : uint32_t{rgba[i]} | uint32_t{rgba[i + 1]} << 8 | uint32_t{rgba[i + 2]} << 16 |
                                         alpha << 24);
        }
    }
    return seen.size();
}

// Whether a 32-bit bitmap has a pixel of alpha other than 0 and 255.
bool hasTranslucency(const HostBitmap &bitmap) {
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        const uint8_t *p = bitmap.row(y);
        for (uint32_t x = 0; x < bitmap.width(); ++x, p += 4)
            if (p[3] != 0 && p[3] != 255) return true;
    }
    return false;
}

// An XPM file holds no translucency: in a 32-bit bitmap every pixel of alpha below 128
// becomes transparent, every other opaque. True when a pixel changed.
bool settleAlpha(HostBitmap &bitmap) {
    if (bitmap.bitsPerPixel() != 32) return false;
    bool changed = false;
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        uint8_t *p = bitmap.row(y);
        for (uint32_t x = 0; x < bitmap.width(); ++x, p += 4) {
            if (p[3] == 0 || p[3] == 255) continue;
            p[3] = p[3] < 128 ? 0 : 255;
            changed = true;
        }
    }
    return changed;
}

// --background and --alpha-threshold on the image as it was read: over its RGBA pixels
// (those the reader had, or the bitmap's), the bitmap made again of them when a pixel
// changed (a palette where one holds them); over a palette bitmap's entries where there
// are no RGBA pixels. rgba keeps the pixels for a reduction. *changed tells whether a
// pixel changed.
Failure applyAlpha(HostBitmap &bitmap, std::vector<uint8_t> &rgba, const AlphaRules &rules, bool noneForTransparent,
                   const std::string &inName, bool *changed) {
    *changed = false;
    if (!hasAlpha(bitmap) && rgba.empty()) return {};
    if (rgba.empty() && bitmap.bitsPerPixel() != 32) {
        *changed = applyAlphaRules(bitmap, rules);
        return {};
    }
    RgbaImage image{bitmap.width(), bitmap.height(), true, std::move(rgba)};
    if (image.pixels.empty()) {
        image.pixels.resize(std::size_t{bitmap.width()} * static_cast<std::size_t>(bitmap.height()) * 4);
        for (int32_t y = 0; y < bitmap.height(); ++y)
            rowToRgba(bitmap, y, image.pixels.data() + static_cast<std::size_t>(y) * bitmap.width() * 4);
    }
    *changed = applyAlphaRules(image.pixels, rules);
    if (*changed && !bitmapFromRgba(image, bitmap, noneForTransparent))
        return Message(Message::Plain, inName, "the image is too large to hold");
    rgba = std::move(image.pixels);
    return {};
}

// An enlarged image's hotspot is the top-left pixel of the enlarged hotspot pixel, as
// cursor tools scale it; one beyond what the file can hold is not kept.
void scaleHotspot(XpmDetails &details, int factor, const std::string &inName, std::vector<Message> &warnings) {
    if (!details.hotspot) return;
    const int64_t x = int64_t{(*details.hotspot)[0]} * factor, y = int64_t{(*details.hotspot)[1]} * factor;
    if (x > INT32_MAX || y > INT32_MAX || x < 0 || y < 0) {
        details.hotspot.reset();
        warnings.push_back(Message::warning(inName, "its hotspot, scaled, is beyond what an XPM file holds: not kept"));
        return;
    }
    details.hotspot = std::array<int32_t, 2>{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

// The failures of --strict, each a change of what the file shows.
Message strictTranslucency(const std::string &in) {
    return Message(Message::Plain, in,
                   "--strict refuses to make translucent pixels transparent or opaque, as an XPM file needs");
}
Message strictReduction(const std::string &in, const ColorReduction &reduction, int maxColors) {
    if (reduction.colorsBefore > static_cast<uint64_t>(maxColors))
        return Message(Message::Plain, in,
                       "--strict refuses to reduce " + std::to_string(reduction.colorsBefore) + " colors to " +
                           std::to_string(maxColors));
    return strictTranslucency(in);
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
    // An XPM file keeps None as None: --opaque is for the outputs with alpha.
    read.opaque = options.opaque && to != ImageFormat::Xpm;
    read.noneForTransparent = to == ImageFormat::Xpm;
    read.strict = options.strict;
    XpmDetails details;
    read.details = &details;
    // To XPM every image is written exactly, as a standard file of its own colors, where
    // the filter has fltSaveWith; --direct takes the contract's writer, and a filter
    // without fltSaveWith gets an image that a palette cannot hold as one of 256 colors.
    const bool standard = to == ImageFormat::Xpm && filter.saveWith != nullptr && !options.direct;
    const bool mayReduce = options.colors > 0 || (to == ImageFormat::Xpm && !options.direct && !standard);
    HostBitmap bitmap;
    std::vector<uint8_t> rgba;
    if (Failure failed = readImage(filter, NamedFile{inPath, inName}, read, bitmap, warnings,
                                   mayReduce || options.alpha.apply() ? &rgba : nullptr))
        return failed;
    bool alphaChanged = false;
    if (options.alpha.apply()) {
        if (Failure failed = applyAlpha(bitmap, rgba, options.alpha, read.noneForTransparent, inName, &alphaChanged))
            return failed;
        if (alphaChanged && options.strict)
            return Message(Message::Plain, inName,
                           "--strict refuses to change pixels by --background or --alpha-threshold");
    }
    if (options.scale > 1) {
        if (Failure failed = scaleBitmap(bitmap, options.scale, options.maxPixels, inName)) return failed;
        rgba.clear();  // a reduction takes the enlarged bitmap's pixels
        scaleHotspot(details, options.scale, inName, warnings);
    }
    if (options.hotspot == ConvertOptions::Hotspot::None) details.hotspot.reset();
    if (options.hotspot == ConvertOptions::Hotspot::Set)
        details.hotspot = std::array<int32_t, 2>{options.hotspotX, options.hotspotY};
    if (!options.arrayName.empty()) details.arrayName = options.arrayName;
    const bool portable =
        to == ImageFormat::Xpm && options.colors == 0 && !options.direct && !standard && bitmap.bitsPerPixel() > 8;
    const int32_t bitsBefore = bitmap.bitsPerPixel();
    const uint32_t colorsBefore = bitmap.desc().colorCount;
    ColorReduction reduction;
    if (options.colors > 0 || portable) {
        if (options.threads > 0) setQuantizerThreads(options.threads);
        if (Failure failed = reduceColors(bitmap, std::move(rgba), portable ? 256 : options.colors, inName, reduction,
                                          options.dither))
            return failed;
        const int maxColors = portable ? 256 : options.colors;
        if (options.strict && (reduction.colorsBefore > static_cast<uint64_t>(maxColors) || reduction.translucent))
            return strictReduction(inName, reduction, maxColors);
        if (reduction.translucent)
            warnings.push_back(Message::warning(inName,
                                                "a palette holds no translucency: pixels of alpha below 128 became "
                                                "transparent, the others opaque"));
    }
    // A palette made anew (--colors N on more colors) has lines of its own.
    // So has one whose pixels --background or --alpha-threshold changed.
    const bool keepColorLines =
        !alphaChanged && (!(options.colors > 0 || portable) ||
                          (bitsBefore == 8 && bitmap.bitsPerPixel() == 8 && bitmap.desc().colorCount == colorsBefore));
    if (to == ImageFormat::Xpm && alphaChanged && !details.colorLines.empty())
        warnings.push_back(Message::warning(inName,
                                            "--background or --alpha-threshold changed its pixels: the codes "
                                            "and key texts of its color lines are not kept"));
    else if (to == ImageFormat::Xpm && !keepColorLines && !details.colorLines.empty())
        warnings.push_back(Message::warning(inName, "--colors " + std::to_string(options.colors) +
                                                        " merged its colors: the codes and key texts of its color "
                                                        "lines are not kept"));
    if (to != ImageFormat::Xpm)
        if (const std::vector<std::string> lost = details.beyondPixels(); !lost.empty()) {
            // One thing is, several are: so are the keys of the color lines and the extensions.
            const bool several = lost.size() > 1 || lost.front().ends_with(" keys of its color lines") ||
                                 lost.front() == "its extensions";
            warnings.push_back(Message::warning(inName, listed(lost, "", " and ") + (several ? " are" : " is") +
                                                            " not kept: a " + (to == ImageFormat::Png ? "PNG" : "PNM") +
                                                            " file holds pixels alone"));
        }
    if (standard && options.strict && bitmap.bitsPerPixel() == 32 && hasTranslucency(bitmap))
        return strictTranslucency(inName);
    if (standard && settleAlpha(bitmap))
        warnings.push_back(Message::warning(inName,
                                            "an XPM file holds no translucency: pixels of alpha below 128 "
                                            "became transparent, the others opaque"));
    // The contract's writer holds a palette entry of the None color as None.
    const bool movedNone = to == ImageFormat::Xpm && !standard && keepNoneColorOpaque(bitmap);
    if (movedNone && options.strict)
        return Message(Message::Plain, inName,
                       "--strict refuses to move opaque pixels of 178, 192, 220 to 178, 192, 221, as the "
                       "contract's writer needs (it holds that color as None)");
    const WriteOptions write{&details, keepColorLines, to == ImageFormat::Xpm && !standard};
    if (Failure failed = writeImage(filter, to, file.file(), bitmap, write, &warnings)) return failed;
    if (Failure failed = file.commit()) return failed;
    if (movedNone)
        warnings.push_back(
            Message::note(file.targetName(),
                          "opaque pixels of 178, 192, 220 were saved as 178, 192, 221: an XPM file holds that "
                          "color as None, which every reader shows transparent"));
    if (to == ImageFormat::Xpm && !standard && bitmap.bitsPerPixel() > 8)
        warnings.push_back(directColorWarning(file.targetName(), bitmap.bitsPerPixel()));
    if (standard && bitmap.bitsPerPixel() > 8)
        if (const uint64_t colors = colorsUpTo(bitmap, UINT64_MAX); colors > 256)
            warnings.push_back(standardNote(file.targetName(), colors));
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
