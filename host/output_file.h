// output_file.h: atomic output: a temporary file beside the target that is renamed
// over it only when the whole image was written, and removed otherwise.
#pragma once

#include <string>

namespace xpmtool {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    // Removes the temporary file unless it was committed.
    ~OutputFile();

    // Creates an empty temporary file "<target>.XXXXXX" in the target's directory, with
    // the target's permissions when it exists (else 0666 less the umask). Its base name
    // starts with the target's, so a name derived from the part before the first
    // period is the target's. On failure returns false and sets error to
    // "cannot create <target>: <cause>".
    bool create(const std::string &target, std::string &error);

    const std::string &tempPath() const noexcept { return temp_; }

    // Renames the temporary file over the target; false with error set when it fails.
    bool commit(std::string &error);

private:
    std::string target_;
    std::string temp_;
};

}  // namespace xpmtool
