// staged_input.h: the file that the filter and the readers open for an input: the named
// file itself, or a copy in the scratch folder of what can be read once only.
#pragma once

#include "host/message.h"
#include "host/sys/scratch_dir.h"

#include <string>

namespace xpmtool {

// staged gets the path to read for in: in itself, or, for standard input (in "-") and
// for a named pipe or socket (the system's /dev/fd/N of a pipe among them), a copy in
// the scratch folder, readable by its owner alone (0600); the folder is created first
// when it is not there yet.
Failure stageInput(ScratchDir &scratch, const std::string &in, std::string &staged);

}  // namespace xpmtool
