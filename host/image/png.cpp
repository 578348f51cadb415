// png.cpp: the PNG reader on libpng's row interface (samples as stored, no gamma
// applied) and the writer on its simplified png_image interface.
#include "host/image/png.h"

#include "host/fd_io.h"

#include <fcntl.h>
#include <png.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace xpmtool {

namespace {

// libpng reports errors by a long jump back to the setjmp of the function that made the
// call; what went wrong is kept here: the file's end or a read error met by our own read
// function, else libpng's message and the chunk it was in. Nothing with a destructor
// lives in those functions.
struct PngErrors {
    FileSource *source = nullptr;
    bool endedEarly = false;
    int readError = 0;
    png_uint_32 chunk = 0;
    char message[200] = "";
};

void onPngError(png_structp png, png_const_charp message) {
    auto *errors = static_cast<PngErrors *>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    errors->chunk = png_get_io_chunk_type(png);
    png_longjmp(png, 1);
}

// libpng's reads of the file, which tell its end apart from a failed read.
void readPngBytes(png_structp png, png_bytep data, std::size_t length) {
    auto *errors = static_cast<PngErrors *>(png_get_io_ptr(png));
    const ssize_t got = errors->source->read(data, length);
    if (got == static_cast<ssize_t>(length)) return;
    if (got < 0)
        errors->readError = errno != 0 ? errno : EIO;
    else
        errors->endedEarly = true;
    png_error(png, "read");
}

void onPngWarning(png_structp, png_const_charp) {}

struct PngHeader {
    uint32_t width;
    uint32_t height;
    bool hasAlpha;
};

// Reads the chunks up to the image data: the header and what comes before the pixels.
bool readPngInfo(png_structp png, png_infop info, PngErrors *errors) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, errors, readPngBytes);
    png_read_info(png, info);
    return true;
}

// Asks for 8-bit RGBA rows with the samples as stored: palettes and low bit depths
// expanded, 16 bits scaled to 8, gray widened, no gamma applied.
bool setRgbaRows(png_structp png, png_infop info, PngHeader *header) {
    if (setjmp(png_jmpbuf(png))) return false;
    int colorType = png_get_color_type(png, info);
    header->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (!header->hasAlpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    return png_get_rowbytes(png, info) == static_cast<std::size_t>(header->width) * 4;
}

bool readPngRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

struct ReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadGuard() {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

// A PNG file being read: libpng's structures and the last error message.
struct PngInput {
    PngErrors errors;
    ReadGuard guard;
};

// What libpng's failure says of the file, in the file's terms: it ends early, a chunk
// is damaged, or a value is out of range (libpng's own words stay out).
Message corruptPng(const std::string &name, const PngErrors &errors) {
    if (errors.readError != 0) return systemError(Message::CannotRead, name, errors.readError);
    std::string_view what = errors.message;
    if (errors.endedEarly) return Message(Message::Plain, name, "corrupt PNG file: it ends early");
    if (what == "Not enough image data")
        return Message(Message::Plain, name, "corrupt PNG file: its image data ends early");
    // The chunk's name, when its type is four letters as every chunk's is.
    std::string chunk;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((errors.chunk >> shift) & 0xFF);
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            chunk.clear();
            break;
        }
        chunk += c;
    }
    const bool outOfRange = what.find("out of range") != std::string_view::npos ||
                            what.find("Invalid") != std::string_view::npos ||
                            what.find("exceeds") != std::string_view::npos;
    if (outOfRange)
        return Message(Message::Plain, name,
                       chunk.empty() ? "corrupt PNG file: a value is out of range"
                                     : "corrupt PNG file: a value in its " + chunk + " chunk is out of range");
    return Message(Message::Plain, name,
                   chunk.empty() ? "corrupt PNG file: a chunk is damaged"
                                 : "corrupt PNG file: its " + chunk + " chunk is damaged");
}

// Checks the signature and reads the chunks before the image data, from the start of
// the source.
Failure openPng(FileSource &source, PngInput &in) {
    const std::string &name = source.name;
    if (!sniffPng(source.head)) return Message(Message::Plain, name, "not a PNG file");
    in.errors.source = &source;
    in.guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in.errors, onPngError, onPngWarning);
    if (in.guard.png == nullptr) return Message(Message::Plain, name, "out of memory");
    in.guard.info = png_create_info_struct(in.guard.png);
    if (in.guard.info == nullptr) return Message(Message::Plain, name, "out of memory");
    if (!readPngInfo(in.guard.png, in.guard.info, &in.errors)) return corruptPng(name, in.errors);
    return {};
}

}  // namespace

bool sniffPng(std::span<const unsigned char> head) {
    return head.size() >= sizeof kPngSignature && std::memcmp(head.data(), kPngSignature, sizeof kPngSignature) == 0;
}

Failure probePng(FileSource &source, ImageHeader &header) {
    PngInput in;
    if (Failure failed = openPng(source, in)) return failed;
    header.width = png_get_image_width(in.guard.png, in.guard.info);
    header.height = png_get_image_height(in.guard.png, in.guard.info);
    header.bitsPerPixel = static_cast<uint32_t>(png_get_bit_depth(in.guard.png, in.guard.info)) *
                          png_get_channels(in.guard.png, in.guard.info);
    return {};
}

Failure readPng(FileSource &source, const ReadOptions &options, RgbaImage &out) {
    const std::string &name = source.name;
    PngInput in;
    if (Failure failed = openPng(source, in)) return failed;
    png_structp png = in.guard.png;
    png_infop info = in.guard.info;
    if (Failure limit =
            pixelLimitError(name, png_get_image_width(png, info), png_get_image_height(png, info), options.maxPixels))
        return limit;
    PngHeader header{};
    if (!setRgbaRows(png, info, &header)) return corruptPng(name, in.errors);
    if (header.height > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        header.width > std::numeric_limits<std::size_t>::max() / 4 / header.height)
        return Message(Message::Plain, name, "the image is too large");
    const std::size_t stride = static_cast<std::size_t>(header.width) * 4;
    std::vector<png_bytep> rows;
    try {
        out.pixels.assign(stride * header.height, 0);
        rows.resize(header.height);
    } catch (const std::exception &) {
        return Message(Message::Plain, name, "out of memory");
    }
    for (uint32_t y = 0; y < header.height; ++y) rows[y] = out.pixels.data() + y * stride;
    if (!readPngRows(png, info, rows.data())) return corruptPng(name, in.errors);
    out.width = header.width;
    out.height = static_cast<int32_t>(header.height);
    out.hasAlpha = header.hasAlpha;
    return {};
}

Failure writePng(const NamedFile &file, const HostBitmap &bitmap) {
    const std::string &name = file.name;
    if (bitmap.width() == 0 || bitmap.height() == 0)
        return Message(Message::Write, name, "a PNG image has at least one row and column");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = bitmap.width();
    image.height = static_cast<uint32_t>(bitmap.height());
    const void *pixels = bitmap.row(0);
    auto stride = static_cast<png_int_32>(bitmap.stride());
    if (bitmap.stride() > static_cast<std::size_t>(std::numeric_limits<png_int_32>::max()))
        return Message(Message::Write, name, "the rows are too long for PNG");
    std::vector<uint8_t> colormap;
    std::vector<uint8_t> expanded;
    switch (bitmap.bitsPerPixel()) {
        case 8: {
            // Every index must name a colormap entry, so the map reaches the largest index.
            uint32_t entries = bitmap.desc().colorCount;
            for (int32_t y = 0; y < bitmap.height(); ++y)
                for (uint32_t x = 0; x < bitmap.width(); ++x)
                    if (bitmap.row(y)[x] >= entries) entries = bitmap.row(y)[x] + 1u;
            if (entries > 256) entries = 256;
            if (entries == 0) entries = 1;
            // Transparent entries make an RGBA colormap: libpng writes its tRNS chunk.
            const bool alpha = hasAlpha(bitmap);
            for (uint32_t i = 0; i < entries; ++i) {
                const PaletteEntry &e = bitmap.desc().palette[i];
                colormap.insert(colormap.end(), {e.red, e.green, e.blue});
                if (alpha) colormap.push_back(bitmap.transparentEntries()[i] ? 0 : 255);
            }
            image.format = (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB) | PNG_FORMAT_FLAG_COLORMAP;
            image.colormap_entries = entries;
            break;
        }
        case 16: {
            std::vector<uint8_t> rgba(static_cast<std::size_t>(bitmap.width()) * 4);
            expanded.resize(static_cast<std::size_t>(bitmap.width()) * 3 * image.height);
            uint8_t *dst = expanded.data();
            for (int32_t y = 0; y < bitmap.height(); ++y) {
                rowToRgba(bitmap, y, rgba.data());
                for (uint32_t x = 0; x < bitmap.width(); ++x, dst += 3)
                    dst[0] = rgba[4 * x], dst[1] = rgba[4 * x + 1], dst[2] = rgba[4 * x + 2];
            }
            image.format = PNG_FORMAT_RGB;
            pixels = expanded.data();
            stride = 0;
            break;
        }
        case 24: image.format = PNG_FORMAT_BGR; break;
        default: image.format = PNG_FORMAT_BGRA; break;
    }
    // The file first, so that one that cannot be made fails before the work; the image
    // is made in memory and written by our own writes, so that a failed write is told by
    // the system's cause. The buffer holds the largest PNG the image can make; only the
    // pages it fills are touched.
    Fd out(openFile(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (out.get() < 0) return systemError(Message::Create, name, errno);
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::unique_ptr<png_byte[]> memory(new (std::nothrow) png_byte[size]);
    if (!memory) return Message(Message::Write, name, "out of memory");
    const bool made = png_image_write_to_memory(&image, memory.get(), &size, 0, pixels, stride,
                                                colormap.empty() ? nullptr : colormap.data()) != 0;
    std::string why = image.message;
    png_image_free(&image);
    if (!made) return Message(Message::Write, name, why);
    if (!writeAll(out.get(), memory.get(), size) || !out.close()) return systemError(Message::Write, name, errno);
    return {};
}

}  // namespace xpmtool
