// output_file.h: atomic output: a temporary file beside the target that is renamed
// over it only when the whole image was written, and removed otherwise.
#pragma once

#include "host/cleanup.h"

#include <string>

namespace xpmtool {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    // Removes the temporary file unless it was committed.
    ~OutputFile();

    // Finds the file that target names, through symbolic links, and creates an empty
    // temporary file "<that file>.XXXXXX" in its folder, with its permissions when it
    // is a regular file (else 0666 less the umask). The temporary file's base name
    // starts with the file's, so a name derived from the part before the first period
    // is the file's. A signal removes the temporary file (cleanup.h). A target that is
    // a device or a pipe gets no temporary file: isStream() then, and the caller writes
    // it whole elsewhere first. On failure returns false and sets error to "cannot
    // create <target>: <cause>".
    bool create(const std::string &target, std::string &error);

    bool isStream() const noexcept { return stream_; }
    const std::string &tempPath() const noexcept { return temp_; }

    // Renames the temporary file over the file; false with error set when it fails.
    bool commit(std::string &error);

    // A stream target: copies the file at path into it; false with error set when it
    // fails.
    bool copyIn(const std::string &path, std::string &error);

private:
    std::string target_;    // as the caller named it, for messages
    std::string resolved_;  // the file it names, through its symbolic links
    std::string temp_;
    bool stream_ = false;
    cleanup::Removal removal_;
};

}  // namespace xpmtool
