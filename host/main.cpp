// main.cpp: xpmtool's entry: the command line parsed into a command, the filter it
// loads, the command dispatched, and the exit status (0 success, 1 a file failed or
// standard output could not be written, 2 a usage error; signal N ends the tool by that
// signal, which a shell reports as 128 + N).
#include "host/command_line.h"
#include "host/convert.h"
#include "host/convert_batch.h"
#include "host/fd_io.h"
#include "host/image/filter_loader.h"
#include "host/info.h"
#include "host/message.h"
#include "host/sys/cleanup.h"

namespace {

constexpr int kExitFailed = 1;

}  // namespace

int main(int argc, char **argv) {
    using namespace xpmtool;
    Command command = parseCommandLine(argc, argv);
    if (command.action == Command::Action::exit) return command.exitStatus;

    cleanup::installSignalHandlers();
    Filter filter;
    const std::string library = command.filterPath.empty() ? defaultFilterPath() : command.filterPath;
    if (Failure failed = filter.open(library)) {
        printMessage(*failed);
        return kExitFailed;
    }
    // The dialect the filter gives, told once: a filter without X11 reading reads by
    // the contract's.
    Dialect &dialect = command.dialect();
    if (const Dialect given = filter.dialectFor(dialect); given != dialect) {
        dialect = given;
        printMessage(Message::note(library,
                                   "the filter does not read as X11 does (no fltInfoWith and fltLoadWith), "
                                   "so XPM files are read by its rules, as with --filter-rules"),
                     command.batch.quiet);
    }
    const BatchOptions &batch = command.batch;
    int status = kExitFailed;
    switch (command.action) {
        case Command::Action::info: status = runInfo(filter, command.info); break;
        case Command::Action::batch: status = printSummary(convertBatch(filter, batch), batch); break;
        case Command::Action::convert:
            status = runConvert(filter, command.in, command.out, batch.convert, batch.quiet);
            break;
        case Command::Action::exit: break;
    }
    // What the command printed must have reached standard output (not a full disk).
    if (Failure failed = closeStandardOutput()) {
        printMessage(*failed);
        status = kExitFailed;
    }
    return status;
}
