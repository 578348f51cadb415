// fd_io.h: the system's reads, writes and waits, each retried after a signal, and
// standard output's end, checked; a room below the image formats and the system.
#pragma once

#include "host/message.h"

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace xpmtool {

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
