// scratch_dir.h: the private temporary folder through which standard input, named pipes
// and the images for standard output and devices pass (the filter opens files by name).
#pragma once

#include "host/sys/cleanup.h"
#include "host/message.h"

#include <list>
#include <string>
#include <string_view>

namespace xpmtool {

class ScratchDir {
public:
    ScratchDir() = default;
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    // Its files go first (files_ is destroyed before folder_), then the folder.
    ~ScratchDir() = default;

    // Creates a folder "xpmtool-XXXXXX" that only its owner may enter (0700) in TMPDIR,
    // or in /tmp when TMPDIR is unset or empty; at once when it exists already.
    // A signal removes the folder and the files named through file().
    Failure create();

    // The folder's absolute path, and into path that of a file in it, removed with it
    // (a failure when the handler could not remove it on a signal).
    const std::string &path() const noexcept { return folder_.path(); }
    Failure file(std::string_view name, std::string &path);

private:
    cleanup::TempPath folder_;
    std::list<cleanup::TempPath> files_;
};

}  // namespace xpmtool
