// pnm.cpp: the header parsers of P5, P6 and P7, the sample scaling, and the three
// writers.
#include "host/image/pnm.h"

#include "host/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace xpmtool {

namespace {

// The largest header number we accept; width and height must also fit the bitmap.
constexpr uint32_t kMaxHeaderNumber = 0x7FFFFFFF;

struct Cursor {
    const uint8_t *p;
    const uint8_t *end;

    bool atEnd() const { return p == end; }
    static bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    // White space and # comments (to the end of the line).
    void skipSpace() {
        while (p != end) {
            if (*p == '#') {
                while (p != end && *p != '\n') ++p;
            } else if (isSpace(*p)) {
                ++p;
            } else {
                break;
            }
        }
    }
    bool number(uint32_t &value) {
        skipSpace();
        if (p == end || *p < '0' || *p > '9') return false;
        uint64_t v = 0;
        while (p != end && *p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            if (v > kMaxHeaderNumber) return false;
        }
        value = static_cast<uint32_t>(v);
        return true;
    }
    // A PAM header token: a run of non-space characters on the current line.
    std::string_view token() {
        while (p != end && (*p == ' ' || *p == '\t')) ++p;
        const uint8_t *start = p;
        while (p != end && !isSpace(*p)) ++p;
        return {reinterpret_cast<const char *>(start), static_cast<std::size_t>(p - start)};
    }
    void skipLine() {
        while (p != end && *p != '\n') ++p;
        if (p != end) ++p;
    }
};

struct PnmHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t maxval = 0;
};

// "Pn" has been read. Width, height and maxval, then one white-space byte.
bool parseClassicHeader(Cursor &c, PnmHeader &h) {
    if (!c.number(h.width) || !c.number(h.height) || !c.number(h.maxval)) return false;
    if (c.atEnd() || !Cursor::isSpace(*c.p)) return false;
    ++c.p;
    return true;
}

// "P7" has been read: lines of "KEY value" up to ENDHDR.
bool parsePamHeader(Cursor &c, PnmHeader &h) {
    c.skipLine();
    unsigned seen = 0;  // one bit per required key
    for (;;) {
        if (c.atEnd()) return false;
        if (*c.p == '#' || *c.p == '\n') {
            c.skipLine();
            continue;
        }
        std::string_view key = c.token();
        if (key == "ENDHDR") {
            c.skipLine();
            return seen == 15;
        }
        if (key == "WIDTH" || key == "HEIGHT" || key == "DEPTH" || key == "MAXVAL") {
            uint32_t v;
            if (!c.number(v)) return false;
            int bit = key == "WIDTH" ? 0 : key == "HEIGHT" ? 1 : key == "DEPTH" ? 2 : 3;
            uint32_t *fields[] = {&h.width, &h.height, &h.depth, &h.maxval};
            *fields[bit] = v;
            seen |= 1u << bit;
        } else if (key != "TUPLTYPE") {
            return false;
        }
        c.skipLine();
    }
}

// A PNM file being read: its header and the bytes read so far, header first.
struct PnmInput {
    std::vector<uint8_t> bytes;
    std::size_t headerLength = 0;
    PnmHeader header;
    PnmKind kind = PnmKind::Ppm;
};

// Reads more of the source into in.bytes (doubling what it holds); false at its end.
bool readMore(FileSource &source, PnmInput &in, Failure &error) {
    const std::size_t had = in.bytes.size();
    const std::size_t want = had < 4096 ? 4096 : had;
    in.bytes.resize(had + want);
    const ssize_t got = source.read(in.bytes.data() + had, want);
    in.bytes.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got < 0) error = systemError(Message::CannotRead, source.name, errno);
    return got > 0;
}

// Parses the source's header, reading only as much of the file as the header takes.
Failure openPnm(FileSource &source, PnmInput &in) {
    const std::string &name = source.name;
    Failure error;
    bool ok = false;
    for (bool more = readMore(source, in, error); !error; more = readMore(source, in, error)) {
        Cursor c{in.bytes.data(), in.bytes.data() + in.bytes.size()};
        PnmHeader &h = in.header;
        h = PnmHeader{};
        if (in.bytes.size() >= 2 && in.bytes[0] == 'P') {
            c.p += 2;
            if (in.bytes[1] == '5' || in.bytes[1] == '6') {
                h.depth = in.bytes[1] == '5' ? 1 : 3;
                in.kind = in.bytes[1] == '5' ? PnmKind::Pgm : PnmKind::Ppm;
                ok = parseClassicHeader(c, h);
            } else if (in.bytes[1] == '7') {
                in.kind = PnmKind::Pam;
                ok = parsePamHeader(c, h);
            } else {
                return Message(Message::Plain, name, "unsupported PNM file: only P5, P6 and P7 are read");
            }
        }
        in.headerLength = static_cast<std::size_t>(c.p - in.bytes.data());
        // A parse that stopped short of the bytes read has its answer; one that ran out
        // of them reads on while the file has more.
        if (ok || c.p != c.end || !more) break;
    }
    if (error) return error;
    const PnmHeader &h = in.header;
    if (!ok) return Message(Message::Plain, name, "not a PNM file, or its header is damaged");
    // A maxval of 0 leaves no sample a value: the file is damaged, not of a kind unread.
    if (h.maxval == 0)
        return Message(Message::Plain, name, "corrupt PNM file: its maxval is 0, which leaves no sample a value");
    if (h.maxval > 65535)
        return Message(Message::Plain, name, "unsupported PNM file: maxval " + std::to_string(h.maxval));
    if (h.depth < 1 || h.depth > 4)
        return Message(Message::Plain, name, "unsupported PAM file: depth " + std::to_string(h.depth));
    return {};
}

}  // namespace

bool sniffPnm(std::span<const unsigned char> head) {
    return head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7';
}

Failure probePnm(FileSource &source, ImageHeader &header, PnmKind &kind) {
    PnmInput in;
    if (Failure failed = openPnm(source, in)) return failed;
    kind = in.kind;
    header.width = in.header.width;
    header.height = in.header.height;
    header.bitsPerPixel = in.header.depth * (in.header.maxval > 255 ? 16 : 8);
    return {};
}

Failure readPnm(FileSource &source, const ReadOptions &options, RgbaImage &out) {
    const std::string &name = source.name;
    PnmInput in;
    if (Failure failed = openPnm(source, in)) return failed;
    const PnmHeader &h = in.header;
    if (Failure limit = pixelLimitError(name, h.width, h.height, options.maxPixels)) return limit;

    const std::size_t sampleBytes = h.maxval > 255 ? 2 : 1;
    const std::size_t pixelBytes = sampleBytes * h.depth;
    const std::size_t maxSize = std::numeric_limits<std::size_t>::max();
    if (h.width != 0 && (h.height > maxSize / 4 / h.width))
        return Message(Message::Plain, name, "the image is too large");
    const std::size_t pixels = static_cast<std::size_t>(h.width) * h.height;
    // The file's size bounds the pixels, so a short file that promises a large image
    // fails before its pixels take memory.
    struct stat st;
    if (fstat(source.fd, &st) != 0) return systemError(Message::CannotRead, name, errno);
    const std::size_t fileSize = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    const std::size_t available = fileSize > in.headerLength ? fileSize - in.headerLength : 0;
    if (pixels > available / pixelBytes) return Message(Message::Plain, name, "the file ends inside the image");
    const std::size_t need = in.headerLength + pixels * pixelBytes;
    const std::size_t had = in.bytes.size();
    try {
        if (had < need) in.bytes.resize(need);
        out.pixels.assign(pixels * 4, 0);
    } catch (const std::exception &) {
        return Message(Message::Plain, name, "out of memory");
    }
    if (had < need) {
        const ssize_t got = source.read(in.bytes.data() + had, need - had);
        if (got < 0) return systemError(Message::CannotRead, name, errno);
        if (static_cast<std::size_t>(got) != need - had)
            return Message(Message::Plain, name, "the file ends inside the image");
    }

    out.width = h.width;
    out.height = static_cast<int32_t>(h.height);
    out.hasAlpha = h.depth == 2 || h.depth == 4;
    const uint8_t *src = in.bytes.data() + in.headerLength;
    uint8_t *dst = out.pixels.data();
    auto sample = [&]() -> uint8_t {
        uint32_t v = sampleBytes == 2 ? (static_cast<uint32_t>(src[0]) << 8 | src[1]) : src[0];
        src += sampleBytes;
        if (v > h.maxval) v = h.maxval;
        return static_cast<uint8_t>((v * 255 + h.maxval / 2) / h.maxval);
    };
    for (std::size_t i = 0; i < pixels; ++i, dst += 4) {
        if (h.depth <= 2) {
            dst[0] = dst[1] = dst[2] = sample();
        } else {
            dst[0] = sample(), dst[1] = sample(), dst[2] = sample();
        }
        dst[3] = (h.depth == 2 || h.depth == 4) ? sample() : 255;
    }
    return {};
}

Failure writePnm(const NamedFile &file, PnmKind kind, const HostBitmap &bitmap) {
    const std::string &name = file.name;
    Fd out(openFile(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (out.get() < 0) return systemError(Message::Create, name, errno);
    const bool alpha = kind == PnmKind::Pam && hasAlpha(bitmap);
    const int channels = kind == PnmKind::Pgm ? 1 : alpha ? 4 : 3;
    char header[128];
    int length = 0;
    switch (kind) {
        case PnmKind::Pgm:
            length = std::snprintf(header, sizeof header, "P5\n%u %d\n255\n", bitmap.width(), bitmap.height());
            break;
        case PnmKind::Ppm:
            length = std::snprintf(header, sizeof header, "P6\n%u %d\n255\n", bitmap.width(), bitmap.height());
            break;
        case PnmKind::Pam:
            length = std::snprintf(header, sizeof header,
                                   "P7\nWIDTH %u\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n",
                                   bitmap.width(), bitmap.height(), channels, alpha ? "RGB_ALPHA" : "RGB");
            break;
    }
    // The header and the rows gathered into blocks of some 64 KiB, each written whole.
    constexpr std::size_t kBlock = 65536;
    std::vector<uint8_t> block(header, header + length);
    auto flush = [&] {
        const bool written = writeAll(out.get(), block.data(), block.size());
        block.clear();
        return written;
    };
    // The rows' buffers and work only for an image of pixels: the readers give none of
    // no columns or rows, and its header alone is the file.
    const int32_t rows = bitmap.width() > 0 ? bitmap.height() : 0;
    std::vector<uint8_t> rgba(rows > 0 ? static_cast<std::size_t>(bitmap.width()) * 4 : 0);
    for (int32_t y = 0; y < rows; ++y) {
        rowToRgba(bitmap, y, rgba.data());
        for (uint32_t x = 0; x < bitmap.width(); ++x) {
            const uint8_t *px = rgba.data() + 4 * x;
            if (channels == 1)
                block.push_back(static_cast<uint8_t>((299 * px[0] + 587 * px[1] + 114 * px[2] + 500) / 1000));
            else
                block.insert(block.end(), px, px + channels);
        }
        if (block.size() >= kBlock && !flush()) return systemError(Message::Write, name, errno);
    }
    if (!flush() || !out.close()) return systemError(Message::Write, name, errno);
    return {};
}

}  // namespace xpmtool
