// tool_runner.h: runs the built xpmtool with arguments and captures its exit status,
// standard output and standard error; fresh folders for its files, and their listing.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ToolRun {
    int exitStatus = -1;  // -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// How a run is set up beyond its arguments.
struct RunSetup {
    std::string stdinPath;               // standard input from this file ("" : inherited)
    std::string stdoutPath;              // standard output into this file ("" : captured)
    std::vector<std::string> variables;  // "NAME=value" set for the run, over the environment
};

// Runs xpmtool with args (the program name is added), in the current directory.
ToolRun runTool(const std::vector<std::string> &args);
ToolRun runTool(const std::vector<std::string> &args, const RunSetup &setup);
// The same for another program (a copy of xpmtool, for instance).
ToolRun runProgram(const std::string &program, const std::vector<std::string> &args, const RunSetup &setup = {});
// The built xpmtool.
const char *toolPath();

// A 3 x 2 image of red and blue, as XPM and as binary PPM: the small input of the
// tool's file and stream tests.
inline const std::string kRedBlueXpm =
    "/* XPM */\nstatic char *s[] = {\n\"3 2 2 1\",\n\". c #FF0000\",\n\"# c blue\",\n"
    "\".#.\",\n\"#.#\"\n};\n";
inline const std::string kRedBluePpm =
    std::string("P6\n3 2\n255\n") + std::string("\xFF\0\0\0\0\xFF\xFF\0\0\0\0\xFF\xFF\0\0\0\0\xFF", 18);

// info's lines with what follows the header left out: a report up to its image size
// ("icon.xpm: XPM, 16 x 16, 8 bits per pixel, 256 bytes"), for the tests of the header;
// other lines whole.
inline std::string infoHeaders(const std::string &out) {
    std::string kept;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        const std::size_t bytes = line.find(" bytes; ");
        kept += (bytes == std::string::npos ? line : line.substr(0, bytes + 6)) + (end < out.size() ? "\n" : "");
        at = end + 1;
    }
    return kept;
}

// A fresh, empty folder of that name in the scratch directory.
std::string freshDir(const std::string &name);
// The names in a folder, sorted.
std::vector<std::string> entries(const std::string &dir);

}  // namespace testsupport
