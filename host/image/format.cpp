// format.cpp: the table of the formats, each with its sniff, probe, read and write, and
// the names of the output formats; a new format is a row here and a module beside it.
#include "host/image/format.h"

#include "host/image/palette.h"
#include "host/image/png.h"
#include "host/image/pnm.h"
#include "host/image/xpm.h"

#include <fcntl.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <span>
#include <string_view>

namespace xpmtool {

namespace {

// One format's code. sniff is null for XPM: the filter's probe, which opens the file
// through the kernel, decides after every sniff of the others.
struct Codec {
    ImageFormat format;  // as an input is identified: Xpm, Png or Pnm
    // Gets the bytes that were read, which for a short file are fewer than the PNG signature and
    // for an empty one none.
    bool (*sniff)(std::span<const unsigned char> head);
    Failure (*probe)(const Filter &filter, const Input &input, ImageHeader &header);
    // Only the PNG and PNM rows fill rgba; the XPM row loads straight into bitmap and leaves it
    // empty.
    Failure (*read)(const Input &input, const ReadOptions &options, HostBitmap &bitmap, RgbaImage &rgba,
                    const Filter &filter, std::vector<Error> &warnings);
    // The format is passed on because one row writes PGM, PPM and PAM alike.
    Failure (*write)(const Filter &filter, ImageFormat format, const std::string &path, const std::string &name,
                     HostBitmap &bitmap);
};

// A reader of RGBA, and the bitmap made of what it read.
template <Failure (*Read)(const std::string &, const std::string &, const ReadOptions &, RgbaImage &)>
Failure readRgba(const Input &input, const ReadOptions &options, HostBitmap &bitmap, RgbaImage &image,
                 const Filter &, std::vector<Error> &) {
    // The pixels stay in the caller's image after the bitmap is made, which lets readImage hand
    // them out.
    if (Failure failed = Read(input.path, input.name, options, image)) return failed;
    if (!bitmapFromRgba(image, bitmap, options.noneForTransparent))
        return Error(Error::Note, input.name, "the image is too large to hold");
    return {};
}

// identifyInput takes the first row whose sniff accepts the bytes, so order decides if two would
// match. Each format that codecOf can look for (Png, Pnm, Xpm) needs its row here.
constexpr std::array kCodecs{
    Codec{ImageFormat::Png, sniffPng,
          [](const Filter &, const Input &input, ImageHeader &header) -> Failure {
              header.format = "PNG";
              return probePng(input.path, input.name, header);
          },
          readRgba<readPng>,
          [](const Filter &, ImageFormat, const std::string &path, const std::string &name, HostBitmap &bitmap) {
              return writePng(path, name, bitmap);
          }},
    Codec{ImageFormat::Pnm, sniffPnm,
          [](const Filter &, const Input &input, ImageHeader &header) -> Failure {
              // Given a value up front, since the format name below is chosen even when probePnm
              // fails.
              PnmKind kind = PnmKind::Ppm;
              Failure failed = probePnm(input.path, input.name, header, kind);
              header.format = kind == PnmKind::Pgm ? "PGM" : kind == PnmKind::Ppm ? "PPM" : "PAM";
              return failed;
          },
          readRgba<readPnm>,
          [](const Filter &, ImageFormat format, const std::string &path, const std::string &name,
             HostBitmap &bitmap) {
              // Pnm names no kind of its own and falls through to Ppm, so "out.pnm" and "out.ppm"
              // are written with the same kind.
              PnmKind kind = format == ImageFormat::Pgm ? PnmKind::Pgm
                             : format == ImageFormat::Pam ? PnmKind::Pam
                                                          : PnmKind::Ppm;
              return writePnm(path, name, kind, bitmap);
          }},
    Codec{ImageFormat::Xpm, nullptr,
          [](const Filter &, const Input &input, ImageHeader &header) -> Failure {
              // The loader refuses a negative size.
              if (input.xpmInfo.width < 0 || input.xpmInfo.height < 0)
                  return negativeSizeError(input.name);
              header.format = "XPM";
              // The file is not opened again: the size is what identifyInput stored in xpmInfo.
              // The check above has to come first, as the cast would turn a width of -1 into
              // 4294967295.
              header.width = static_cast<uint32_t>(input.xpmInfo.width);
              header.height = static_cast<uint32_t>(input.xpmInfo.height);
              header.bitsPerPixel = input.xpmInfo.bitsPerPixel;
              return {};
          },
          [](const Input &input, const ReadOptions &options, HostBitmap &bitmap, RgbaImage &, const Filter &filter,
             std::vector<Error> &warnings) {
              return loadXpm(filter, input.path, input.name, input.xpmInfo, options, bitmap, warnings);
          },
          [](const Filter &filter, ImageFormat, const std::string &path, const std::string &name,
             HostBitmap &bitmap) { return saveXpm(filter, bitmap, path, name); }},
};

struct FormatName {
    std::string_view name;
    ImageFormat format;
};

// Compared exactly and in lower case. formatOf lowers an extension before it looks here, while a
// name given straight to formatNamed is not lowered, so "PNG" yields Unknown.
constexpr std::array kOutputNames{
    FormatName{"xpm", ImageFormat::Xpm}, FormatName{"png", ImageFormat::Png}, FormatName{"pgm", ImageFormat::Pgm},
    FormatName{"ppm", ImageFormat::Ppm}, FormatName{"pam", ImageFormat::Pam}, FormatName{"pnm", ImageFormat::Pnm},
};

// The codec that reads an identified input, or writes format: PGM, PPM, PAM and PNM
// are the PNM codec's.
const Codec &codecOf(ImageFormat format) {
    // Anything but Xpm and Png becomes Pnm, Unknown included, so callers must rule out Unknown
    // before they come here.
    const ImageFormat family = format == ImageFormat::Xpm || format == ImageFormat::Png ? format : ImageFormat::Pnm;
    const Codec *found = &kCodecs.front();
    for (const Codec &codec : kCodecs)
        if (codec.format == family) found = &codec;
    return *found;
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

// Up to sizeof head of the file's first bytes; -1 with errno set when it cannot be read.
ssize_t readHead(const std::string &path, std::span<unsigned char> head) {
    Fd file(openFile(path.c_str(), O_RDONLY));
    if (file.get() < 0) return -1;
    return readUpTo(file.get(), head.data(), head.size());
}

}  // namespace

ImageFormat formatNamed(const std::string &name) {
    for (const FormatName &row : kOutputNames)
        if (row.name == name) return row.format;
    return ImageFormat::Unknown;
}

// A path without an extension looks up "", which no row has, and so gives Unknown.
ImageFormat formatOf(const std::string &path) { return formatNamed(extensionOf(path)); }

Error unknownOutputFormat(const std::string &path) {
    return Error(Error::Note, path, "unknown image format; the name must end in .xpm, .png, .ppm, .pgm, .pam or .pnm");
}

// Tries the sniffs on the first bytes, then the filter's probe. The Input it fills is what the
// codecs' probe and read work from, so it must run before either.
Failure identifyInput(const Filter &filter, const std::string &path, const std::string &name, XpmReading reading,
                      Input &input) {
    // Clears whatever an earlier file left in input; opened stays false until the first bytes have
    // been read.
    input = Input{path, name};
    unsigned char bytes[sizeof kPngSignature];
    ssize_t got = readHead(path, bytes);
    // On Linux a directory opens for reading and only the read fails, with EISDIR, so that case is
    // reported as a read failure and the others as a failure to open.
    if (got < 0) return systemError(errno == EISDIR ? Error::CannotRead : Error::CannotOpen, name, errno);
    input.opened = true;
    const std::span<const unsigned char> head(bytes, static_cast<std::size_t>(got));
    for (const Codec &codec : kCodecs) {
        // The XPM row has no sniff and is passed over; it is settled by the probe after the loop.
        if (codec.sniff == nullptr || !codec.sniff(head)) continue;
        input.format = codec.format;
        return {};
    }
    ProbeResult probe = probeXpm(filter, path, name, reading);
    if (probe.isXpm()) {
        input.format = ImageFormat::Xpm;
        input.xpmInfo = probe.info;
        return {};
    }
    if (!probe.opened) {
        // Takes back the true set above: the first bytes could be read, yet the probe could not
        // open the file, and callers go by this flag.
        input.opened = false;
        return probe.failure;
    }
    // The file was readable but nobody claimed it, so input.opened stays true and format stays
    // Unknown.
    return Error(Error::Note, name,
                 std::string("unknown image format") + (got == 0 ? " (an empty file)" : "") +
                     "; xpmtool reads XPM, PNG and binary PNM (P5, P6, P7) files");
}

Description describeImage(const Filter &filter, const std::string &path, const std::string &name,
                          const ReadOptions &options) {
    Description result;
    Input input;
    result.failure = identifyInput(filter, path, name, options.xpmReading, input);
    // Copied whether or not identification failed, so a caller can tell an unreadable file from
    // one of an unknown format.
    result.opened = input.opened;
    if (!result.failure) result.failure = codecOf(input.format).probe(filter, input, result.header);
    // Runs last because it needs the size from the header. With maxPixels at 10,000,000, a 4000 x
    // 3000 image (12,000,000) is refused, though result.header keeps its size.
    if (!result.failure)
        result.failure = pixelLimitError(name, result.header.width, result.header.height, options.maxPixels);
    return result;
}

Failure readImage(const Filter &filter, const std::string &path, const std::string &name, const ReadOptions &options,
                  HostBitmap &bitmap, std::vector<Error> &warnings, std::vector<uint8_t> *rgba) {
    Input input;
    if (Failure failed = identifyInput(filter, path, name, options.xpmReading, input)) return failed;
    // Outlives the read so that its pixels can still be given away below.
    RgbaImage image;
    if (Failure failed = codecOf(input.format).read(input, options, bitmap, image, filter, warnings)) return failed;
    // Moved rather than copied, as nothing here needs the pixels any more. An XPM file replaces
    // the caller's vector with an empty one; a failed read returns earlier and leaves it as it
    // was.
    if (rgba != nullptr) *rgba = std::move(image.pixels);
    return {};
}

Failure writeImage(const Filter &filter, ImageFormat format, const std::string &path, const std::string &name,
                   HostBitmap &bitmap) {
    // The format serves twice: it picks the codec, then tells the PNM one which kind to write.
    return codecOf(format).write(filter, format, path, name, bitmap);
}

}  // namespace xpmtool
