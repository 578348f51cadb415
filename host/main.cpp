// main.cpp: xpmtool's command line: the options and commands, the filter it loads, and
// the exit status (0 success, 1 a file failed, 2 a usage error).
#include "host/convert.h"
#include "host/filter_loader.h"
#include "host/xpm_io.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// info FILE...: one line per file; 0 when every file was XPM.
int runInfo(const xpmtool::Filter &filter, const std::vector<std::string> &files) {
    int exitStatus = kExitOk;
    for (const std::string &file : files) {
        xpmtool::ProbeResult probe = xpmtool::probeXpm(filter, file);
        if (probe.isXpm) {
            std::printf("%s: XPM, %d x %d, %u bits per pixel, %u bytes\n", file.c_str(),
                        probe.info.width, probe.info.height, probe.info.bitsPerPixel,
                        probe.info.imageSize);
        } else {
            std::fflush(stdout);
            std::fprintf(probe.opened ? stdout : stderr, "%s\n", probe.message.c_str());
            exitStatus = kExitFailed;
        }
    }
    std::fflush(stdout);
    return exitStatus;
}

// convert IN OUT: 0 when OUT was written.
int runConvert(const xpmtool::Filter &filter, const std::string &in, const std::string &out) {
    xpmtool::ConvertResult result = xpmtool::convertFile(filter, in, out);
    if (result.ok) return kExitOk;
    std::fprintf(stderr, "%s\n", result.message.c_str());
    return kExitFailed;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"xpmtool: probe and convert XPM images through the xpmfilter library.", "xpmtool"};
    app.require_subcommand(1);
    std::string filterPath;
    app.add_option("--filter", filterPath,
                   "the filter library to load (default: libxpmfilter.so beside xpmtool, "
                   "or in the installation's library directory)");

    std::vector<std::string> infoFiles;
    CLI::App *info = app.add_subcommand(
        "info", "Print the size and depth of each FILE as the filter reports them.\n"
                "Exit status 0 when every file is an XPM file, 1 otherwise.");
    info->add_option("FILE", infoFiles, "files to probe")->required();

    std::string convertIn, convertOut;
    CLI::App *convert = app.add_subcommand(
        "convert",
        "Convert IN into OUT; the formats follow the extensions: .xpm (through the filter),\n"
        ".png, .ppm, .pgm, .pam and .pnm. OUT is replaced only when it was written whole.\n"
        "To XPM, an image of at most 256 colors becomes an 8-bit palette image, one with\n"
        "an alpha channel that is not fully opaque a 32-bit image, any other a 24-bit image.");
    convert->add_option("IN", convertIn, "the image to read")->required();
    convert->add_option("OUT", convertOut, "the image to write")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    }

    if (convert->parsed()) {
        for (const std::string *path : {&convertIn, &convertOut}) {
            if (xpmtool::formatOf(*path) == xpmtool::ImageFormat::Unknown) {
                std::fprintf(stderr, "%s\n", xpmtool::unknownFormatSentence(*path).c_str());
                return kExitUsage;
            }
        }
    }

    xpmtool::Filter filter;
    std::string error;
    if (!filter.open(filterPath.empty() ? xpmtool::defaultFilterPath() : filterPath, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitFailed;
    }
    if (info->parsed()) return runInfo(filter, infoFiles);
    if (convert->parsed()) return runConvert(filter, convertIn, convertOut);
    return kExitUsage;
}
