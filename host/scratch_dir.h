// scratch_dir.h: the private temporary folder through which standard input, named pipes
// and standard output pass (the filter opens files by name), and the copies in and out of it.
#pragma once

#include "host/cleanup.h"

#include <list>
#include <string>
#include <string_view>

namespace xpmtool {

class ScratchDir {
public:
    ScratchDir() = default;
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    // Removes the folder with everything in it.
    ~ScratchDir();

    // Creates a folder "xpmtool-XXXXXX" that only its owner may enter (0700) in TMPDIR,
    // or in /tmp when TMPDIR is unset or empty; true at once when it exists already. On
    // failure returns false and sets error.
    // A signal removes the folder and the files named through file().
    bool create(std::string &error);

    // The folder's absolute path, and that of a file in it.
    const std::string &path() const noexcept { return path_; }
    std::string file(std::string_view name);

private:
    std::string path_;
    cleanup::Removal folder_;
    std::list<cleanup::Removal> files_;
};

// The file that the filter opens for an input: staged is path itself, or, for standard
// input (standardInput) and for a named pipe or socket (the system's /dev/fd/N of a pipe
// among them), which can be read once only, a copy in the scratch folder, readable by
// its owner alone (0600); the folder is created first when it is not there yet.
// Returns "" or a sentence naming the cause.
std::string stageInput(ScratchDir &scratch, bool standardInput, const std::string &path,
                       std::string &staged);

// Copies the file at path to the descriptor out; returns "" or "cannot write <name>:
// <cause>". A closed pipe ends the tool through the SIGPIPE handler, which removes what
// it made (cleanup.h).
std::string copyToDescriptor(const std::string &path, int out, const std::string &name);

}  // namespace xpmtool
