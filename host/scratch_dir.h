// scratch_dir.h: the private temporary folder through which standard input and standard
// output pass (the filter opens files by name), and the copies in and out of it.
#pragma once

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
    // or in /tmp when TMPDIR is unset or empty. On failure returns false and sets error.
    bool create(std::string &error);

    // The folder's absolute path, and that of a file in it.
    const std::string &path() const noexcept { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// Copies all of standard input into a new file at path, readable by its owner alone
// (0600); returns "" or a sentence naming the cause.
std::string copyStandardInput(const std::string &path);

// Copies the file at path to standard output; returns "" or a sentence naming the
// cause. A closed pipe is a failure like any other (SIGPIPE is ignored meanwhile), so
// the caller still removes what it made.
std::string copyToStandardOutput(const std::string &path);

}  // namespace xpmtool
