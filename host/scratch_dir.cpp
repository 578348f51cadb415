// scratch_dir.cpp: mkdtemp in TMPDIR, and the byte copies between the standard streams
// or named pipes and files (retried after signals, partial writes continued).
#include "host/scratch_dir.h"

#include "host/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace xpmtool {

namespace {

// Writes all n bytes; false with errno set on an error.
bool writeAll(int fd, const char *p, std::size_t n) {
    while (n > 0) {
        ssize_t done = write(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

// Reads into buffer; the count, 0 at the end, -1 with errno set on an error.
ssize_t readSome(int fd, char *buffer, std::size_t size) {
    for (;;) {
        ssize_t got = read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::file(std::string_view name) {
    std::string path = path_ + "/" + std::string(name);
    files_.emplace_back(path, cleanup::Removal::File);
    return path;
}

bool ScratchDir::create(std::string &error) {
    if (!path_.empty()) return true;
    const char *tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(base, ec);
    if (!ec) base = absolute.string();
    std::string pattern = base + "/xpmtool-XXXXXX";
    cleanup::SignalsHeld held;
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a temporary folder in " + base + ": " + errnoText(errno);
        return false;
    }
    path_ = pattern;
    folder_.add(path_, cleanup::Removal::Folder);
    return true;
}

namespace {

// Copies everything that can be read from in (named name) into a new file at path (0600).
std::string copyInto(int in, const std::string &name, const std::string &path) {
    Fd out{open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0) return "cannot copy " + name + " into " + path + ": " + errnoText(errno);
    char buffer[65536];
    for (;;) {
        ssize_t got = readSome(in, buffer, sizeof buffer);
        if (got < 0) return name + ": cannot read: " + errnoText(errno);
        if (got == 0) break;
        if (!writeAll(out.fd, buffer, static_cast<std::size_t>(got)))
            return "cannot copy " + name + " into " + path + ": " + errnoText(errno);
    }
    if (close(out.fd) != 0) {
        out.fd = -1;
        return "cannot copy " + name + " into " + path + ": " + errnoText(errno);
    }
    out.fd = -1;
    return {};
}

// True when path names a named pipe or a socket (the system's /dev/fd/N of a pipe
// among them).
bool isPipe(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Copies all that the pipe at pipe gives into a new file at path (0600).
std::string copyPipe(const std::string &pipe, const std::string &path) {
    Fd in{-1};
    do {
        in.fd = open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
    } while (in.fd < 0 && errno == EINTR);
    if (in.fd < 0) return pipe + ": cannot open: " + errnoText(errno);
    return copyInto(in.fd, pipe, path);
}

}  // namespace

std::string stageInput(ScratchDir &scratch, bool standardInput, const std::string &path,
                       std::string &staged) {
    if (!standardInput && !isPipe(path)) {
        staged = path;
        return {};
    }
    std::string error;
    if (!scratch.create(error)) return error;
    staged = scratch.file("input");
    return standardInput ? copyInto(STDIN_FILENO, "standard input", staged) : copyPipe(path, staged);
}

std::string copyToDescriptor(const std::string &path, int out, const std::string &name) {
    Fd in{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return "cannot write " + name + ": " + errnoText(errno);
    char buffer[65536];
    for (;;) {
        ssize_t got = readSome(in.fd, buffer, sizeof buffer);
        if (got < 0) return "cannot write " + name + ": " + errnoText(errno);
        if (got == 0) return {};
        if (!writeAll(out, buffer, static_cast<std::size_t>(got)))
            return "cannot write " + name + ": " + errnoText(errno);
    }
}

}  // namespace xpmtool
