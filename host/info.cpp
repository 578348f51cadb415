// info.cpp: each file staged (standard input and named pipes are copied first, as for
// convert), described from its header, read whole (an XPM file with its details), and
// printed.
#include "host/info.h"

#include "host/fd_io.h"
#include "host/image/format.h"
#include "host/image/xpm.h"
#include "host/image/xpm_details.h"
#include "host/sys/scratch_dir.h"
#include "host/sys/staged_input.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace xpmtool {

namespace {

// What info tells of a file: its header, and what reading it whole found.
struct FileReport {
    // When description.failure is set, runInfo prints neither details nor the counts below, so
    // they may be left at their defaults or half filled.
    Description description;
    XpmDetails details;
    uint64_t fileBytes = 0;
    uint32_t colors = 0;  // an XPM file's color lines (a palette image's entries without details)
    bool none = false;    // an XPM file has a color of None
};

FileReport describeFile(const Filter &filter, const std::string &file, const std::string &name,
                        const InfoOptions &options) {
    FileReport report;
    // Lives until the function returns, since the staged path is used for the header, the file's
    // size and the whole read. A pipe could be read only once, hence the staging in front of all
    // three.
    ScratchDir scratch;
    std::string path;
    if (Failure failed = stageInput(scratch, file, path)) {
        report.description = Description{{}, std::move(failed), false};
        return report;
    }
    ReadOptions read{.maxPixels = options.maxPixels, .dialect = options.dialect};
    read.strict = options.strict;
    report.description = describeImage(filter, NamedFile{path, name}, read);
    // A file whose header fails, or is refused for its size, is never read whole.
    if (report.description.failure) return report;
    std::error_code ignored;
    report.fileBytes = std::filesystem::file_size(path, ignored);
    // The whole file, as convert reads it: a broken file fails here too.
    read.details = &report.details;
    HostBitmap bitmap;
    // Gathered because readImage wants a place for them, but not handed on: only failures reach
    // the report.
    std::vector<Message> warnings;
    if (Failure failed = readImage(filter, NamedFile{path, name}, read, bitmap, warnings)) {
        // The rest of the description stays as the header left it, its opened flag included, which
        // decides the stream the error is printed on.
        report.description.failure = std::move(failed);
        return report;
    }
    // Compared as a string, since == on the bare pointer would compare addresses.
    if (std::string(report.description.header.format) != "XPM") return report;
    const XpmDetails &d = report.details;
    if (d.read) {
        report.colors = static_cast<uint32_t>(d.colorLines.size());
        // In an 8-bit bitmap a line's value is a palette index, tested below 256 before it indexes
        // the transparent entries. Otherwise it is a color whose top byte is 0 for None:
        // 0x00FFFFFF counts, 0xFF000000 does not.
        for (const XpmColorLine &line : d.colorLines)
            report.none =
                report.none || (bitmap.bitsPerPixel() == 8 ? line.value < 256 && bitmap.transparentEntries()[line.value]
                                                           : (line.value >> 24) == 0);
    } else if (bitmap.bitsPerPixel() == 8) {
        // Without details the palette is the only source of a count; an image with neither keeps
        // 0.
        report.colors = bitmap.desc().colorCount;
        report.none = bitmap.transparentEntries().any();
    }
    return report;
}

// "a", "b" of the texts, each quoted.
std::string quoted(const std::vector<std::string> &texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i > 0 ? ", \"" : "\"") + texts[i] + "\"";
    return out;
}

// What follows the header of an XPM file read with its details, for the text line.
std::string xpmFacts(const FileReport &r) {
    // Starts with "; " because runInfo puts it straight behind the byte count, giving for example
    // "; 3 colors, 1 character per pixel, hotspot 2,5, None, keys c m".
    const XpmDetails &d = r.details;
    std::string text = "; " + std::to_string(r.colors) + (r.colors == 1 ? " color" : " colors");
    // Everything from here on comes from the details, so without them the count of colors stands
    // alone.
    if (!d.read) return text;
    text +=
        ", " + std::to_string(d.charsPerPixel) + (d.charsPerPixel == 1 ? " character" : " characters") + " per pixel";
    if (d.hotspot) text += ", hotspot " + std::to_string((*d.hotspot)[0]) + "," + std::to_string((*d.hotspot)[1]);
    if (r.none) text += ", None";
    const std::vector<std::string> keys = d.keysUsed();
    if (!keys.empty()) {
        text += ", keys";
        for (const std::string &k : keys) text += " " + k;
    }
    if (!d.extensions.empty()) {
        std::vector<std::string> names;
        for (const XpmExtensionBlock &e : d.extensions) names.push_back(e.name);
        text += ", extensions " + quoted(names);
    }
    if (d.unknownCount > 0) {
        text += ", " + std::to_string(d.unknownCount) + " unknown " + (d.unknownCount == 1 ? "color " : "colors ") +
                quoted(d.unknownColors);
        // The list can hold fewer colors than were counted: with 12 counted and 10 listed it ends
        // in "and 2 more". The test also keeps the unsigned subtraction from wrapping.
        if (d.unknownCount > d.unknownColors.size())
            text += " and " + std::to_string(d.unknownCount - d.unknownColors.size()) + " more";
    }
    const std::vector<std::string> colorless = colorlessCodes(d);
    if (!colorless.empty()) text += ", no color X11 can use for " + quoted(colorless);
    return text;
}

}  // namespace

// A file that fails sets the status to 1 and the loop goes on, so each file gets its line and a
// later success does not clear the status.
int runInfo(const Filter &filter, const InfoOptions &options) {
    int exitStatus = 0;
    for (const std::string &file : options.files) {
        // The text line and the messages use this name; the JSON object keeps the argument as it
        // was given, "-" included.
        const std::string name = file == kStandardStream ? kStandardInputName : file;
        const FileReport report = describeFile(filter, file, name, options);
        const Description &info = report.description;
        const ImageHeader &header = info.header;
        const bool xpm = !info.failure && std::string(header.format) == "XPM";
        if (info.failure) exitStatus = 1;
        if (options.json) {
            // The ordered kind keeps the fields in the order they are set here; the plain json
            // type would sort them by name.
            nlohmann::ordered_json line;
            line["file"] = file;
            if (!info.failure) {
                line["format"] = header.format;
                line["width"] = header.width;
                line["height"] = header.height;
                line["bitsPerPixel"] = header.bitsPerPixel;
                if (xpm) {
                    const XpmDetails &d = report.details;
                    line["colors"] = report.colors;
                    if (d.read) {
                        line["charsPerPixel"] = d.charsPerPixel;
                        // Two numbers in braces make an array, [x,y]. Without a hotspot the key is
                        // still there, as null.
                        line["hotspot"] = d.hotspot ? nlohmann::ordered_json{(*d.hotspot)[0], (*d.hotspot)[1]}
                                                    : nlohmann::ordered_json(nullptr);
                        line["none"] = report.none;
                        line["keys"] = d.keysUsed();
                        // Made an array from the start, so that a file without extensions gives []
                        // and not null.
                        nlohmann::ordered_json names = nlohmann::ordered_json::array();
                        for (const XpmExtensionBlock &e : d.extensions) names.push_back(e.name);
                        line["extensions"] = names;
                        line["unknownColors"] = d.unknownColors;
                        line["unknownCount"] = d.unknownCount;
                        line["colorlessCodes"] = colorlessCodes(d);
                    }
                }
                line["fileBytes"] = report.fileBytes;
            } else {
                // The file has its own field, so the sentence goes without its name, and for an
                // XPM fault without the line and column joined to it.
                line["error"] = sentenceAfterFile(*info.failure);
                // An XPM file's fault where the filter found it.
                if (const std::optional<Message::Place> &place = info.failure->place) {
                    line["reason"] = place->reason;
                    line["line"] = place->line;
                    line["column"] = place->column;
                }
            }
            // A name that is not UTF-8 cannot be a JSON string: its stray bytes become U+FFFD.
            std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            // An indent of -1 in dump keeps the object on one line, so the output is one object
            // per line.
            std::printf("%s\n", text.c_str());
        } else if (!info.failure) {
            // The bytes of its rows at bitsPerPixel, each padded to 4 bytes.
            const uint64_t rowBytes = ((uint64_t{header.bitsPerPixel} * header.width + 31) >> 3) & ~uint64_t{3};
            const std::string facts = xpm ? xpmFacts(report) : std::string();
            std::printf("%s: %s, %u x %u, %u bits per pixel, %llu bytes%s; a file of %llu bytes\n", name.c_str(),
                        header.format, header.width, header.height, header.bitsPerPixel,
                        static_cast<unsigned long long>(rowBytes * header.height), facts.c_str(),
                        static_cast<unsigned long long>(report.fileBytes));
        } else {
            // Standard output is buffered and standard error is not, so the lines printed earlier
            // go out first and the error keeps its place behind them.
            flushStandardOutput();
            // A file that opened but is broken is a result of info and goes with the other lines;
            // one that could not be opened is an error.
            std::fprintf(info.opened ? stdout : stderr, "%s\n", sentence(*info.failure).c_str());
        }
    }
    // main still turns this into 1 when closing standard output fails.
    return exitStatus;
}

}  // namespace xpmtool
