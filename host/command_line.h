// command_line.h: xpmtool's command line apart from the work: the options of every
// command parsed into one record and checked, or the help, the version or a usage
// error printed.
#pragma once

#include "host/convert_batch.h"
#include "host/info.h"

#include <string>

namespace xpmtool {

// What the command line asks for, checked: a command to run with its options, or the
// status to exit with once the parser has printed what was asked (--help, --version)
// or what is wrong (a usage error, 2).
struct Command {
    enum class Action { exit, info, convert, batch };
    Action action = Action::exit;
    int exitStatus = 0;      // for exit
    std::string filterPath;  // --filter, empty for the default
    InfoOptions info;        // of info
    // Of convert: the conversion's options, and a batch's inputs, folder, format and jobs.
    BatchOptions batch;
    std::string in, out;  // convert IN OUT

    // The dialect the command reads XPM files in.
    Dialect &dialect() { return action == Action::info ? info.dialect : batch.convert.dialect; }
};

Command parseCommandLine(int argc, char **argv);

}  // namespace xpmtool
