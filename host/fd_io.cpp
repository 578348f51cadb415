// fd_io.cpp: the one place where a system call is retried after EINTR, and partial reads
// and writes are continued.
#include "host/fd_io.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace xpmtool {

namespace {

// The cause of the first failed write of standard output's buffer: a failed flush
// drops what the buffer held, so the error flag alone is left to tell of it.
int g_standardOutputError = 0;

void keepStandardOutputError(int cause) noexcept {
    if (g_standardOutputError == 0) g_standardOutputError = cause;
}

}  // namespace

void flushStandardOutput() noexcept {
    if (std::fflush(stdout) != 0) keepStandardOutputError(errno);
}

Failure closeStandardOutput() {
    const bool failedBefore = std::ferror(stdout) != 0 || g_standardOutputError != 0;
    flushStandardOutput();
    errno = 0;
    // A standard output that was closed when the tool started is no error if nothing
    // was written to it.
    if (std::fclose(stdout) != 0 && (errno != EBADF || failedBefore)) keepStandardOutputError(errno);
    if (g_standardOutputError != 0) return systemError(Message::Write, kStandardOutputName, g_standardOutputError);
    if (failedBefore) return Message(Message::Write, kStandardOutputName, "a write failed");
    return {};
}

int openFile(const char *path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t readSome(int fd, void *buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

ssize_t readUpTo(int fd, void *buffer, std::size_t size) {
    auto *p = static_cast<unsigned char *>(buffer);
    std::size_t got = 0;
    while (got < size) {
        ssize_t r = readSome(fd, p + got, size - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

bool readExactly(int fd, void *buffer, std::size_t size) {
    ssize_t got = readUpTo(fd, buffer, size);
    if (got >= 0 && static_cast<std::size_t>(got) < size) errno = 0;
    return got >= 0 && static_cast<std::size_t>(got) == size;
}

bool writeAll(int fd, const void *data, std::size_t size) {
    const auto *p = static_cast<const unsigned char *>(data);
    while (size > 0) {
        ssize_t done = ::write(fd, p, size);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return false;
        p += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

CopyResult copyAll(int in, int out) {
    char buffer[65536];
    for (;;) {
        ssize_t got = readSome(in, buffer, sizeof buffer);
        if (got < 0) return CopyResult::ReadFailed;
        if (got == 0) return CopyResult::Done;
        if (!writeAll(out, buffer, static_cast<std::size_t>(got))) return CopyResult::WriteFailed;
    }
}

int pollAll(pollfd *fds, std::size_t count) {
    for (;;) {
        int ready = ::poll(fds, count, -1);
        if (ready >= 0 || errno != EINTR) return ready;
    }
}

pid_t waitChild(pid_t pid, int *status) noexcept {
    for (;;) {
        pid_t r = ::waitpid(pid, status, 0);
        if (r >= 0 || errno != EINTR) return r;
    }
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

void Fd::reset(int fd) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool Fd::close() noexcept {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    // After EINTR the descriptor is closed all the same (Linux).
    return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace xpmtool
