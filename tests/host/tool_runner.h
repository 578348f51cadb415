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
ToolRun runProgram(const std::string &program, const std::vector<std::string> &args,
                   const RunSetup &setup = {});
// The built xpmtool.
const char *toolPath();

// A fresh, empty folder of that name in the scratch directory.
std::string freshDir(const std::string &name);
// The names in a folder, sorted.
std::vector<std::string> entries(const std::string &dir);

}  // namespace testsupport
