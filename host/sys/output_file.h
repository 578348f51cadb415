// output_file.h: every kind of output: standard output, a device or a pipe, given the image
// once it is whole, and a regular file, replaced atomically through a file beside it.
#pragma once

#include "host/named_file.h"
#include "host/sys/cleanup.h"
#include "host/message.h"
#include "host/sys/scratch_dir.h"

#include <string>
#include <string_view>

namespace xpmtool {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    // The temporary file goes unless it was committed.
    ~OutputFile() = default;

    // Makes the place where the image is written before it reaches target ("-":
    // standard output).
    // - A target that is a regular file or does not exist: found through its symbolic
    //   links, an empty temporary file "<that file>.XXXXXX" in its folder, with its
    //   permissions when it exists (else 0666 less the umask). Its base name starts with
    //   the file's (cut where the whole would be too long a name, past its 40th byte),
    //   so a name derived from the part before the first period is the file's.
    // - Standard output, a device or a pipe (or a link to one, opened by its own name):
    //   the file streamName in the scratch folder (created when missing), copied to the
    //   target whole by commit().
    // A signal removes what it made (cleanup.h).
    Failure create(const std::string &target, ScratchDir &scratch, std::string_view streamName);

    // Where the writer writes, with the name its failures give that file.
    const NamedFile &file() const noexcept { return file_; }
    // The name of the target in messages: the target, or "standard output".
    const std::string &targetName() const noexcept { return targetName_; }

    // Renames the temporary file over the file, or copies the image to the stream.
    Failure commit();

private:
    Failure copyToStream();

    std::string targetName_;  // as the caller named it, for messages
    std::string resolved_;    // the file it names, through its symbolic links
    NamedFile file_;
    bool toStdout_ = false;
    bool stream_ = false;
    cleanup::TempPath temp_;  // the file beside the target
};

}  // namespace xpmtool
