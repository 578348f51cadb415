// info.cpp: each file staged (standard input and named pipes are copied first, as for
// convert), described from its header, and printed.
#include "host/info.h"

#include "host/fd_io.h"
#include "host/image/format.h"
#include "host/sys/scratch_dir.h"
#include "host/sys/staged_input.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace xpmtool {

namespace {

Description describeFile(const Filter &filter, const std::string &file, const std::string &name,
                         const InfoOptions &options) {
    ScratchDir scratch;
    std::string path;
    if (Failure failed = stageInput(scratch, file, path)) return Description{{}, std::move(failed), false};
    return describeImage(filter, NamedFile{path, name}, ReadOptions{.maxPixels = options.maxPixels, .dialect = options.dialect});
}

}  // namespace

int runInfo(const Filter &filter, const InfoOptions &options) {
    int exitStatus = 0;
    for (const std::string &file : options.files) {
        const std::string name = file == kStandardStream ? kStandardInputName : file;
        const Description info = describeFile(filter, file, name, options);
        const ImageHeader &header = info.header;
        if (info.failure) exitStatus = 1;
        if (options.json) {
            nlohmann::ordered_json line;
            line["file"] = file;
            if (!info.failure) {
                line["format"] = header.format;
                line["width"] = header.width;
                line["height"] = header.height;
                line["bitsPerPixel"] = header.bitsPerPixel;
            } else {
                line["error"] = sentenceAfterFile(*info.failure);
            }
            // A name that is not UTF-8 cannot be a JSON string: its stray bytes become U+FFFD.
            std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            std::printf("%s\n", text.c_str());
        } else if (!info.failure) {
            // The bytes of its rows at bitsPerPixel, each padded to 4 bytes.
            const uint64_t rowBytes = ((uint64_t{header.bitsPerPixel} * header.width + 31) >> 3) & ~uint64_t{3};
            std::printf("%s: %s, %u x %u, %u bits per pixel, %llu bytes\n", name.c_str(), header.format,
                        header.width, header.height, header.bitsPerPixel,
                        static_cast<unsigned long long>(rowBytes * header.height));
        } else {
            flushStandardOutput();
            std::fprintf(info.opened ? stdout : stderr, "%s\n", sentence(*info.failure).c_str());
        }
    }
    return exitStatus;
}

}  // namespace xpmtool
