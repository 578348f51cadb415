// xpm.cpp: the host side of the filter's probe, loader (either reading) and fltSave: the
// request records filled, the callbacks wired in, each result turned into an error by one table.
#include "host/image/xpm.h"

#include <xpmfilter/imgkernel.h>
#include "host/image/palette.h"
#include "host/image/pixel_limit.h"
#include "host/image/xpm_details.h"
#include "host/image/xpm_fault.h"
#include "host/image/utf16.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>

namespace xpmtool {

namespace {

// What a status means after each operation: the kind of sentence and its cause.
struct StatusText {
    Message::Kind kind;
    const char *cause;
};

struct StatusRow {
    StatusCode status;
    StatusText info;
    StatusText load;
    StatusText save;
};

// clang-format off
constexpr std::array kStatusTable{
    StatusRow{FLT_SUCCESS, {Message::Plain, "done"}, {Message::Plain, "done"}, {Message::Plain, "done"}},
    StatusRow{FLT_NO_MEMORY, {Message::Plain, "out of memory"}, {Message::Plain, "out of memory"},
              {Message::Save, "out of memory"}},
    StatusRow{FLT_CORRUPT_DATA, {Message::Plain, "corrupt data"},
              {Message::Plain, "corrupt data: a pixel code no color line defines, or the file ends early"},
              {Message::Save, "corrupt data"}},
    StatusRow{FLT_FAILURE, {Message::Plain, "not an XPM file"}, {Message::Plain, "the filter failed while reading it"},
              {Message::Write, "a row could not be fetched, or writing failed"}},
    StatusRow{FLT_INVALID_PARAMETER, {Message::Plain, "invalid request"},
              {Message::Plain, "not an XPM file: no complete values string"}, {Message::Save, "invalid request"}},
    StatusRow{FLT_OPEN_FAILED, {Message::Open, "open failed"}, {Message::Open, "open failed"},
              {Message::Create, "open failed"}},
    StatusRow{FLT_UNSUPPORTED_FORMAT, {Message::Plain, "unsupported XPM file"},
              // A file the probe accepted (some colors, some characters per pixel) whose
              // loader refuses it: its pixel codes are longer than the loader reads.
              {Message::Plain, "unsupported XPM file: its pixel codes have 8 or more characters (or fewer than 1); "
                            "xpmfilter reads codes of 1 to 7"},
              {Message::Save, "the filter does not save an image of this depth or palette"}},
    StatusRow{HOST_ROW_OUT_OF_RANGE, {Message::Plain, "a row outside the image"},
              {Message::Plain, "the filter delivered a row outside the image"},
              {Message::Save, "the filter asked for a row outside the image"}},
    StatusRow{HOST_BAD_ROW_BUFFER, {Message::Plain, "a row buffer the host did not lend"},
              {Message::Plain, "a row buffer the host did not lend"},
              {Message::Save, "the filter asked for rows into a buffer the host did not lend"}},
};
// clang-format on

// A path the kernel could not open for reading: the kernel answers only -1, the cause
// is the system's.
Message cannotOpen(const NamedFile &file) {
    const std::string &path = file.path, &name = file.name;
    struct stat st;
    int cause;
    if (stat(path.c_str(), &st) != 0) {
        cause = errno;
    } else if (S_ISDIR(st.st_mode)) {
        cause = EISDIR;
    } else {
        cause = access(path.c_str(), R_OK) != 0 ? errno : 0;
    }
    if (cause == 0) return Message(Message::CannotOpen, name, "open failed");
    return systemError(Message::CannotOpen, name, cause);
}

Message nameHoldsNul(Message::Kind kind, const std::string &name) {
    return Message(kind, name, "the name holds a NUL");
}

// The options record of the reading the flags choose; the filter lists the colors X11
// does not know into names. A filter that takes limits gets maxPixels as its own, where
// the record's field holds it (pixelLimitError bounds the rest).
XpmReadOptions readOptions(const Filter &filter, uint32_t flags, std::span<char> names, uint64_t maxPixels) {
    XpmReadOptions record{};
    record.size = sizeof record;
    if (filter.namesFaults() && maxPixels <= UINT32_MAX) {
        flags |= FLT_READ_LIMITS;
        record.maxPixels = static_cast<uint32_t>(maxPixels);
    }
    record.flags = flags;
    record.unknownNamesSize = static_cast<uint32_t>(names.size());
    record.unknownNames = names.empty() ? nullptr : names.data();
    return record;
}

// The colors of a load that X11 does not know: the first few of those listed into
// names, quoted, and how many more there are.
std::string unknownColorsList(const XpmReadOptions &record, std::span<const char> names) {
    constexpr uint32_t kShown = 8;
    const std::size_t used = std::min<std::size_t>(record.unknownNamesUsed, names.size());
    std::string list;
    uint32_t shown = 0;
    for (std::size_t at = 0; at < used && shown < kShown; ++shown) {
        const std::string_view color(names.data() + at, strnlen(names.data() + at, used - at));
        list += (shown > 0 ? ", \"" : "\"") + std::string(color) + "\"";
        at += color.size() + 1;
    }
    if (record.unknownCount > shown) list += " and " + std::to_string(record.unknownCount - shown) + " more";
    return list;
}

std::string colorsCount(uint32_t count) { return std::to_string(count) + (count == 1 ? " color" : " colors"); }

// The warning for the colors of a load that X11 does not know.
Message unknownColorsWarning(const std::string &name, const XpmReadOptions &record, std::span<const char> names) {
    return Message::warning(name, colorsCount(record.unknownCount) +
                                      " that X11 does not know, read as the filter's rules read them (a name as "
                                      "red): " +
                                      unknownColorsList(record, names));
}

// "a and b", "a, b and c", the first eight and how many more.
std::string codesList(const std::vector<std::string> &codes) {
    constexpr std::size_t kShown = 8;
    const std::size_t shown = std::min(codes.size(), kShown);
    std::string list;
    for (std::size_t k = 0; k < shown; ++k) {
        if (k > 0) list += k + 1 == shown && codes.size() <= kShown ? " and " : ", ";
        list += codes[k];
    }
    if (codes.size() > shown) list += " and " + std::to_string(codes.size() - shown) + " more";
    return list;
}

std::string colorlessText(const std::vector<std::string> &codes) {
    return std::string(codes.size() == 1 ? "the color line of " : "the color lines of ") + codesList(codes) +
           (codes.size() == 1 ? " gives" : " give") + " no color X11 can use";
}

}  // namespace

std::vector<std::string> colorlessCodes(const XpmDetails &details) {
    std::vector<std::string> codes;
    for (const XpmColorLine &line : details.colorLines) {
        bool colored = false;
        for (std::size_t k = FLT_KEY_C; k < FLT_KEY_S; ++k)
            colored = colored || (line.keys[k] && !line.keys[k]->empty());
        if (!colored) codes.push_back(line.code);
    }
    return codes;
}

Message statusError(Operation op, StatusCode status, const std::string &file) {
    for (const StatusRow &row : kStatusTable) {
        if (row.status != status) continue;
        const StatusText &text = op == Operation::Info ? row.info : op == Operation::Load ? row.load : row.save;
        return Message(text.kind, file, text.cause);
    }
    return Message(Message::Plain, file, "failed with status " + std::to_string(status));
}

Message negativeSizeError(const std::string &file) {
    return Message(Message::Plain, file, "unsupported XPM file: its values string gives a negative width or height");
}

ProbeResult probeXpm(const Filter &filter, const NamedFile &file, Dialect dialect, uint64_t maxPixels) {
    const std::string &name = file.name;
    ProbeResult result;
    std::optional<std::u16string> fileName = toUtf16(file.path);
    if (!fileName) {
        result.failure = nameHoldsNul(Message::CannotOpen, name);
        return result;
    }
    int32_t handle = krnOpen(fileName->c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    if (handle == -1) {
        result.failure = cannotOpen(file);
        return result;
    }
    result.opened = true;
    InfoRequest request{};
    request.fileHandle = handle;
    request.fileInfo = &result.info;
    const bool x11 = filter.dialectFor(dialect) == Dialect::x11;
    XpmReadOptions record = readOptions(filter, x11 ? FLT_READ_X11 : 0u, {}, maxPixels);
    const bool withOptions = x11 || filter.namesFaults();
    StatusCode status = withOptions ? filter.infoWith(&request, &record) : filter.info(&request);
    krnClose(handle);
    if (status == FLT_SUCCESS) return result;
    const XpmFaultFacts facts{
        .reason = record.failReason, .offset = record.failOffset, .x11 = x11, .maxPixels = maxPixels};
    if (Failure named = filter.namesFaults() ? xpmFaultError(file.path, name, facts) : Failure{}) {
        result.failure = std::move(named);
        result.faultNamed = true;
        return result;
    }
    result.failure = statusError(Operation::Info, status, name);
    return result;
}

Failure loadXpm(const Filter &filter, const NamedFile &file, const FileInfo &info, const ReadOptions &options,
                HostBitmap &bitmap, std::vector<Message> &warnings) {
    const std::string &name = file.name;
    if (info.width < 0 || info.height < 0) return negativeSizeError(name);
    if (Failure limit = pixelLimitError(name, static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height),
                                        options.maxPixels))
        return limit;
    if (!bitmap.reset(static_cast<uint32_t>(info.width), info.height, static_cast<int32_t>(info.bitsPerPixel)))
        return Message(Message::Plain, name,
                       "the image is too large to hold (" + std::to_string(info.width) + " x " +
                           std::to_string(info.height) + ", " + std::to_string(info.bitsPerPixel) + " bits per pixel)");
    std::optional<std::u16string> fileName = toUtf16(file.path);
    if (!fileName) return nameHoldsNul(Message::CannotOpen, name);
    LoadRequest request{};
    request.fileName = fileName->c_str();
    request.bitmap = &bitmap.desc();
    request.rowCallback = hostRowCallback;
    const bool x11 = filter.dialectFor(options.dialect) == Dialect::x11;
    std::array<char, 1024> names;
    // The bitmap is sized by the probe: where the filter can, it refuses a file that is
    // no longer that size and depth (replaced since the probe) before its first row, so
    // no row is longer than the bitmap's.
    XpmReadOptions record =
        readOptions(filter, (x11 ? FLT_READ_X11 : 0u) | FLT_READ_MATCH_BITMAP, names, options.maxPixels);
    const bool withOptions = filter.loadWith != nullptr;
    // The file's details, in X11 reading, where the filter hands them over: a library
    // older than the details refuses the flag (-13), and the file is read again without.
    StatusCode status;
    if (withOptions && x11 && options.details != nullptr) {
        XpmReadOptions detailed = record;
        detailed.flags |= FLT_READ_DETAILS;
        detailed.details = collectXpmDetail;
        detailed.detailsContext = options.details;
        status = filter.loadWith(&request, &detailed);
        if (status == FLT_INVALID_PARAMETER) {
            *options.details = XpmDetails{};
            bitmap.reset(static_cast<uint32_t>(info.width), info.height, static_cast<int32_t>(info.bitsPerPixel));
            status = filter.loadWith(&request, &record);
        } else {
            record = detailed;
        }
    } else {
        status = withOptions ? filter.loadWith(&request, &record) : filter.load(&request);
    }
    if (status == FLT_FAILURE && withOptions) {
        const ProbeResult again = probeXpm(filter, file, options.dialect, options.maxPixels);
        if (again.isXpm() && (again.info.width != info.width || again.info.height != info.height ||
                              again.info.bitsPerPixel != info.bitsPerPixel))
            return Message(Message::Plain, name, "the file changed between its probe and its load; read it again");
    }
    // By the filter's rules more than 256 colors choose the direct-color layout: a
    // standard file of that many colors fails there as corrupt data, though nothing is
    // wrong with it.
    if (status == FLT_CORRUPT_DATA && info.bitsPerPixel > 8 && !x11)
        return Message(Message::Plain, name,
                       "not read: xpmfilter reads an XPM file of more than 256 colors only in its own direct-color "
                       "layout (as it writes 16-, 24- and 32-bit images), and this file's pixels do not fit it");
    if (status != FLT_SUCCESS) {
        const XpmFaultFacts facts{.reason = record.failReason,
                                  .offset = record.failOffset,
                                  .x11 = x11,
                                  .probed = true,
                                  .info = info,
                                  .rowsDelivered = static_cast<uint32_t>(bitmap.rowsStored()),
                                  .maxPixels = options.maxPixels};
        if (Failure named = filter.namesFaults() ? xpmFaultError(file.path, name, facts) : Failure{}) return named;
        return statusError(Operation::Load, status, name);
    }
    if (bitmap.rowsStored() != bitmap.height())
        return Message(Message::Plain, name,
                       "the filter delivered " + std::to_string(bitmap.rowsStored()) + " of " +
                           std::to_string(bitmap.height()) + " rows");
    if (!options.opaque) markNoneTransparent(bitmap, x11);
    if (options.opaque && x11) makeNonePixelsOpaque(bitmap);
    if (x11 && record.unknownCount > 0) {
        if (options.strict)
            return Message(Message::Plain, name,
                           "--strict refuses " + colorsCount(record.unknownCount) +
                               " that X11 does not know: " + unknownColorsList(record, names));
        warnings.push_back(unknownColorsWarning(name, record, names));
    }
    if (x11 && options.details != nullptr && options.details->read) {
        const std::vector<std::string> codes = colorlessCodes(*options.details);
        if (!codes.empty()) {
            if (options.strict)
                return Message(Message::Plain, name, "--strict refuses a file where " + colorlessText(codes));
            warnings.push_back(Message::warning(
                name, colorlessText(codes) + "; X11 reading paints " + (codes.size() == 1 ? "it" : "them") + " red"));
        }
    }
    if (options.details != nullptr) {
        options.details->unknownCount = record.unknownCount;
        const std::size_t used = std::min<std::size_t>(record.unknownNamesUsed, names.size());
        for (std::size_t at = 0; at < used;) {
            const std::size_t length = strnlen(names.data() + at, used - at);
            options.details->unknownColors.emplace_back(names.data() + at, length);
            at += length + 1;
        }
    }
    return {};
}

Failure saveXpm(const Filter &filter, HostBitmap &bitmap, const NamedFile &file, const WriteOptions &options,
                std::vector<Message> *warnings) {
    const std::string &name = file.name;
    std::optional<std::u16string> fileName = toUtf16(file.path);
    if (!fileName) return nameHoldsNul(Message::Create, name);
    SaveRequest request{};
    request.fileName = fileName->c_str();
    request.bitmap = &bitmap.desc();
    request.beginGetRows = hostBeginGetRows;
    request.getRows = hostGetRows;
    request.endGetRows = hostEndGetRows;
    const bool standard = filter.saveWith != nullptr && !options.contractWriter;
    if (standard && bitmap.bitsPerPixel() == 8) {
        // fltSaveWith writes None for the entries marked FLT_PALETTE_NONE: those X11
        // reading marked, and those the host holds transparent.
        for (std::size_t k = 0; k < 256; ++k) {
            PaletteEntry &e = bitmap.desc().palette[k];
            e.reserved = bitmap.transparentEntries()[k] || e.reserved == FLT_PALETTE_NONE ? FLT_PALETTE_NONE : 0;
        }
    }
    // The saver fails with FLT_FAILURE when the kernel refuses a write or the close; the
    // kernel's system call left the cause in errno, and nothing after it sets errno (the
    // host's row callbacks make no system call).
    StatusCode status;
    int cause = 0;
    if (standard) {
        // A part of the file's details that the writer refuses is left out, with a
        // warning, and the file written without it.
        XpmDetails kept = options.details != nullptr ? *options.details : XpmDetails{};
        for (;;) {
            XpmWriteRecord record;
            makeWriteRecord(kept, options.keepColorLines, record);
            errno = 0;
            status = filter.saveWith(&request, &record.options);
            cause = errno;
            const uint32_t field = record.options.refusedField, index = record.options.refusedIndex;
            if (status != FLT_INVALID_PARAMETER || !dropRefusedPart(kept, field, index)) break;
            if (warnings == nullptr) continue;
            std::string why = refusedPartName(field, index) + " cannot be written as the input held it; left out";
            if (field == FLT_WRITE_FIELD_COLOR && bitmap.bitsPerPixel() == 32)
                why = refusedPartName(field, index) + ", cannot be kept apart in 32 bits: one line holds that color";
            if (field == FLT_WRITE_FIELD_NAME && record.options.arrayName != nullptr)
                why = std::string("the array name ") + record.options.arrayName +
                      " is a keyword of C or C++, or no C identifier: the file is named after its own name instead";
            warnings->push_back(Message::warning(name, why));
        }
    } else {
        errno = 0;
        status = filter.save(&request);
        cause = errno;
    }
    if (status == FLT_FAILURE && cause != 0) return systemError(Message::Write, name, cause);
    if (status != FLT_SUCCESS) return statusError(Operation::Save, status, name);
    return {};
}

}  // namespace xpmtool
