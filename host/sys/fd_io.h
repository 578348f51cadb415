// fd_io.h: the system's reads, writes and waits, each retried after a signal, and the
// error record that carries a failure and its cause up to the edge that prints it.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace xpmtool {

// The name that stands for standard input (as an input) and standard output (as an
// output), and how messages name them.
inline constexpr const char *kStandardStream = "-";
inline constexpr const char *kStandardInputName = "standard input";
inline constexpr const char *kStandardOutputName = "standard output";

// A failure as the tool tells it: what was being done (kind), to which file, a second
// file where the sentence names two, and the cause. sentence() words it once, at the
// edge; nothing below the commands formats a message.
struct Error {
    enum Kind : unsigned char {
        Note,          // "<file>: <cause>"
        CannotOpen,    // "<file>: cannot open: <cause>"
        CannotRead,    // "<file>: cannot read: <cause>"
        NoOutputDir,   // "<file>: cannot create the output folder: <cause>"
        Open,          // "cannot open <file>: <cause>"
        Create,        // "cannot create <file>: <cause>"
        Write,         // "cannot write <file>: <cause>"
        Replace,       // "cannot replace <file>: <cause>"
        Save,          // "cannot save <file>: <cause>"
        Copy,          // "cannot copy <file> into <other>: <cause>"
        MakeFolder,    // "cannot make a temporary folder in <file>: <cause>"
        LoadFilter,    // "cannot load the filter <file>: <cause>"
        Remark,        // "<file>: note: <cause>", which --quiet leaves out
        Warning,       // "<file>: warning: <cause>", about pixels that changed or a file that others read otherwise
    };
    Error(Kind kind, std::string file, std::string cause, std::string other = {})
        : kind(kind), file(std::move(file)), cause(std::move(cause)), other(std::move(other)) {}

    Kind kind;
    std::string file;
    std::string cause;
    std::string other;
};

// What a step that may fail returns: nothing, or the error that ends the step.
using Failure = std::optional<Error>;

// The error of kind on file with the system's cause for the errno value cause.
Error systemError(Error::Kind kind, std::string file, int cause);

// The error's sentence, e.g. "cannot write out.png: No space left on device".
std::string sentence(const Error &error);
// The sentence without "<file>: " in front, where it begins so (the error of an entry
// that already names its file).
std::string sentenceAfterFile(const Error &error);

// The system's sentence for an errno value, e.g. "No such file or directory".
std::string errnoText(int error);

// Writes out what standard output's buffer holds (before a line on standard error, so
// that the two keep their order); a write error is kept for closeStandardOutput.
void flushStandardOutput() noexcept;
// At the end of a command: standard output flushed and closed. A write error on it, now
// or in any write before, is the error "cannot write standard output: <cause>".
Failure closeStandardOutput();

// The descriptor of path opened with flags (and mode, when creating), or -1 with errno set.
int openFile(const char *path, int flags, mode_t mode = 0);

// Reads into buffer: the count, 0 at the end of the file, -1 with errno set on an error.
ssize_t readSome(int fd, void *buffer, std::size_t size);
// Up to size bytes, fewer only at the end of the file: the count, or -1 with errno set.
ssize_t readUpTo(int fd, void *buffer, std::size_t size);
// Exactly size bytes: false with errno set on an error, and with errno 0 at the end.
bool readExactly(int fd, void *buffer, std::size_t size);
// All size bytes: false with errno set on an error.
bool writeAll(int fd, const void *data, std::size_t size);

// Copies what in holds, to its end, onto out; which side failed, with errno set.
enum class CopyResult { Done, ReadFailed, WriteFailed };
CopyResult copyAll(int in, int out);

// poll of every descriptor, with no time limit; -1 with errno set on an error.
int pollAll(pollfd *fds, std::size_t count);
// waitpid for the child pid: the pid, or -1 with errno set. Safe in a signal handler.
pid_t waitChild(pid_t pid, int *status) noexcept;

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) noexcept : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd();
    int get() const noexcept { return fd_; }
    // Closes it now: false with errno set when the close reports an error.
    bool close() noexcept;
    // Closes the descriptor held, if any, and holds fd.
    void reset(int fd) noexcept;

private:
    int fd_;
};

}  // namespace xpmtool
