// format.cpp: the table of the formats, each row a codec with its name, its extensions,
// its sniff and its sizes, its probe, read and write; a new format is a row here and a
// module beside it, and the names of the formats in messages and --to come from the rows.
#include "host/image/format.h"

#include "host/fd_io.h"
#include "host/image/palette.h"
#include "host/image/png.h"
#include "host/image/pnm.h"
#include "host/image/xpm.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <span>
#include <string_view>

namespace xpmtool {

// An extension of a codec's files and the output format it names.
struct Extension {
    std::string_view name;  // without its dot, lower case
    ImageFormat format;
};

// One format's code. sniff is null for XPM: the filter's probe, which opens the file
// through the kernel, decides after every sniff of the others. write is null for a
// format that is only read.
struct Codec {
    std::string_view name;                  // what messages call the family: "PNG"
    std::string_view readsAs;               // how the sentence of the formats read names it
    std::span<const Extension> extensions;  // those an output is named by, in the order the help lists them
    std::size_t sniffSize;                  // the first bytes the sniff looks at
    bool (*sniff)(std::span<const unsigned char> head);
    Failure (*probe)(const Filter &filter, Input &input, ImageHeader &header);
    Failure (*read)(Input &input, const ReadOptions &options, HostBitmap &bitmap, RgbaImage &rgba, const Filter &filter,
                    std::vector<Message> &warnings);
    Failure (*write)(const Filter &filter, ImageFormat format, const NamedFile &file, HostBitmap &bitmap,
                     const WriteOptions &options, std::vector<Message> *warnings);
};

namespace {

// A reader of RGBA from the input's descriptor, and the bitmap made of what it read.
template <Failure (*Read)(FileSource &, const ReadOptions &, RgbaImage &)>
Failure readRgba(Input &input, const ReadOptions &options, HostBitmap &bitmap, RgbaImage &image, const Filter &,
                 std::vector<Message> &) {
    FileSource source{input.file.name, input.fd.get(), input.head};
    if (Failure failed = Read(source, options, image)) return failed;
    if (!bitmapFromRgba(image, bitmap, options.noneForTransparent))
        return Message(Message::Plain, input.file.name, "the image is too large to hold");
    return {};
}

PnmKind pnmKindOf(ImageFormat format) {
    return format == ImageFormat::Pgm ? PnmKind::Pgm : format == ImageFormat::Pam ? PnmKind::Pam : PnmKind::Ppm;
}

constexpr std::array kXpmExtensions{Extension{"xpm", ImageFormat::Xpm}};
constexpr std::array kPngExtensions{Extension{"png", ImageFormat::Png}};
constexpr std::array kPnmExtensions{Extension{"ppm", ImageFormat::Ppm}, Extension{"pgm", ImageFormat::Pgm},
                                    Extension{"pam", ImageFormat::Pam}, Extension{"pnm", ImageFormat::Pnm}};

constexpr std::array kCodecs{
    Codec{"XPM", "XPM", kXpmExtensions, 0, nullptr,
          [](const Filter &, Input &input, ImageHeader &header) -> Failure {
              // The loader refuses a negative size.
              if (input.xpmInfo.width < 0 || input.xpmInfo.height < 0) return negativeSizeError(input.file.name);
              header.format = "XPM";
              header.width = static_cast<uint32_t>(input.xpmInfo.width);
              header.height = static_cast<uint32_t>(input.xpmInfo.height);
              header.bitsPerPixel = input.xpmInfo.bitsPerPixel;
              return {};
          },
          [](Input &input, const ReadOptions &options, HostBitmap &bitmap, RgbaImage &, const Filter &filter,
             std::vector<Message> &warnings) {
              return loadXpm(filter, input.file, input.xpmInfo, options, bitmap, warnings);
          },
          [](const Filter &filter, ImageFormat, const NamedFile &file, HostBitmap &bitmap, const WriteOptions &options,
             std::vector<Message> *warnings) { return saveXpm(filter, bitmap, file, options, warnings); }},
    Codec{"PNG", "PNG", kPngExtensions, sizeof kPngSignature, sniffPng,
          [](const Filter &, Input &input, ImageHeader &header) -> Failure {
              header.format = "PNG";
              FileSource source{input.file.name, input.fd.get(), input.head};
              return probePng(source, header);
          },
          readRgba<readPng>,
          [](const Filter &, ImageFormat, const NamedFile &file, HostBitmap &bitmap, const WriteOptions &,
             std::vector<Message> *) { return writePng(file, bitmap); }},
    Codec{"PNM", "binary PNM (P5, P6, P7)", kPnmExtensions, kPnmSniffSize, sniffPnm,
          [](const Filter &, Input &input, ImageHeader &header) -> Failure {
              PnmKind kind = PnmKind::Ppm;
              FileSource source{input.file.name, input.fd.get(), input.head};
              Failure failed = probePnm(source, header, kind);
              header.format = kind == PnmKind::Pgm ? "PGM" : kind == PnmKind::Ppm ? "PPM" : "PAM";
              return failed;
          },
          readRgba<readPnm>,
          [](const Filter &, ImageFormat format, const NamedFile &file, HostBitmap &bitmap, const WriteOptions &,
             std::vector<Message> *) { return writePnm(file, pnmKindOf(format), bitmap); }},
};

// The most bytes a sniff looks at: what is read of an input before its codec is known.
constexpr std::size_t kHeadSize = [] {
    std::size_t size = 0;
    for (const Codec &codec : kCodecs) size = std::max(size, codec.sniffSize);
    return size;
}();

// The codec that writes format, or null: no codec.
const Codec *codecOf(ImageFormat format) {
    for (const Codec &codec : kCodecs)
        for (const Extension &extension : codec.extensions)
            if (extension.format == format) return &codec;
    return nullptr;
}

// The lower-case extension of a path without its dot ("png" for "a/b.PNG"), or "".
std::string extensionOf(std::string_view path) {
    // Only the last path component counts: in "a.png/b" the dot belongs to the directory and the
    // result is "".
    std::size_t slash = path.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = base.find_last_of('.');
    // A leading dot marks a hidden file, not an extension: ".png" gives "", while "x.tar.PNG"
    // gives "png".
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(base.substr(dot + 1));
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char first.
    for (char &ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ext;
}

}  // namespace

ImageFormat formatNamed(const std::string &name) {
    for (const Codec &codec : kCodecs)
        for (const Extension &extension : codec.extensions)
            if (codec.write != nullptr && extension.name == name) return extension.format;
    return ImageFormat::Unknown;
}

// A path without an extension looks up "", which no row has, and so gives Unknown.
ImageFormat formatOf(const std::string &path) { return formatNamed(extensionOf(path)); }

std::vector<std::string> outputFormatNames() {
    std::vector<std::string> names;
    for (const Codec &codec : kCodecs)
        if (codec.write != nullptr)
            for (const Extension &extension : codec.extensions) names.emplace_back(extension.name);
    return names;
}

Message unknownOutputFormat(const std::string &path) {
    return Message(Message::Plain, path,
                   "unknown image format; the name must end in " + listed(outputFormatNames(), ".", " or "));
}

Failure identifyInput(const Filter &filter, const NamedFile &file, Dialect dialect, Input &input, uint64_t maxPixels) {
    input.file = file;
    input.fd.reset(openFile(file.path.c_str(), O_RDONLY));
    input.head.resize(kHeadSize);
    const ssize_t got = input.fd.get() < 0 ? -1 : readUpTo(input.fd.get(), input.head.data(), input.head.size());
    if (got < 0) return systemError(errno == EISDIR ? Message::CannotRead : Message::CannotOpen, file.name, errno);
    input.head.resize(static_cast<std::size_t>(got));
    input.opened = true;
    const Codec *probed = nullptr;
    for (const Codec &codec : kCodecs) {
        if (codec.sniff == nullptr) {
            probed = &codec;
        } else if (codec.sniff(std::span<const unsigned char>(input.head)
                                   .first(std::min(codec.sniffSize, input.head.size())))) {
            input.codec = &codec;
            return {};
        }
    }
    ProbeResult probe = probeXpm(filter, file, dialect, maxPixels);
    if (probe.isXpm()) {
        input.codec = probed;
        input.xpmInfo = probe.info;
        return {};
    }
    if (!probe.opened) {
        input.opened = false;
        return probe.failure;
    }
    // An XPM file whose fault the filter names: its place says more than "unknown".
    if (probe.faultNamed) return probe.failure;
    std::vector<std::string> formats;
    for (const Codec &codec : kCodecs) formats.emplace_back(codec.readsAs);
    return Message(Message::Plain, file.name,
                   std::string("unknown image format") + (got == 0 ? " (an empty file)" : "") + "; xpmtool reads " +
                       listed(formats, "", " and ") + " files");
}

Description describeImage(const Filter &filter, const NamedFile &file, const ReadOptions &options) {
    Description result;
    Input input;
    result.failure = identifyInput(filter, file, options.dialect, input, options.maxPixels);
    result.opened = input.opened;
    if (!result.failure) result.failure = input.codec->probe(filter, input, result.header);
    if (!result.failure)
        result.failure = pixelLimitError(file.name, result.header.width, result.header.height, options.maxPixels);
    return result;
}

Failure readImage(const Filter &filter, const NamedFile &file, const ReadOptions &options, HostBitmap &bitmap,
                  std::vector<Message> &warnings, std::vector<uint8_t> *rgba) {
    Input input;
    if (Failure failed = identifyInput(filter, file, options.dialect, input, options.maxPixels)) return failed;
    RgbaImage image;
    if (Failure failed = input.codec->read(input, options, bitmap, image, filter, warnings)) return failed;
    if (rgba != nullptr) *rgba = std::move(image.pixels);
    return {};
}

Failure writeImage(const Filter &filter, ImageFormat format, const NamedFile &file, HostBitmap &bitmap,
                   const WriteOptions &options, std::vector<Message> *warnings) {
    const Codec *codec = codecOf(format);
    if (codec == nullptr || codec->write == nullptr)
        return Message(Message::Write, file.name, "no codec writes this format");
    return codec->write(filter, format, file, bitmap, options, warnings);
}

}  // namespace xpmtool
