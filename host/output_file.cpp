// output_file.cpp: the target's symbolic links followed, mkstemp beside the file they
// name, the permissions a plain create would give, rename on success, removal on every
// other way out; devices and pipes written in one copy.
#include "host/output_file.h"

#include "host/scratch_dir.h"
#include "host/text.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace xpmtool {

namespace {

// The process's umask, read once (reading it means setting it for a moment).
mode_t processUmask() {
    static const mode_t mask = [] {
        mode_t m = umask(022);
        umask(m);
        return m;
    }();
    return mask;
}

// The path that path names once its symbolic links are followed (a link's relative
// target is relative to the link's folder); the folders on the way are left to the
// system. False with errno set for a loop of links or a link that cannot be read.
bool followLinks(std::string &path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target);
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) == sizeof target) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string next(target, static_cast<std::size_t>(n));
        std::size_t slash = path.find_last_of('/');
        if (next.front() != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        path = next;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

OutputFile::~OutputFile() {
    if (!temp_.empty()) std::remove(temp_.c_str());
}

bool OutputFile::create(const std::string &target, std::string &error) {
    target_ = resolved_ = target;
    auto fail = [&](int cause) {
        error = "cannot create " + target + ": " + errnoText(cause);
        return false;
    };
    if (!followLinks(resolved_)) return fail(errno);
    struct stat st;
    const bool exists = stat(resolved_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(errno);
    if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        stream_ = true;
        return true;
    }
    std::string pattern = resolved_ + ".XXXXXX";
    int fd;
    {
        cleanup::SignalsHeld held;
        fd = mkstemp(pattern.data());
        if (fd < 0) return fail(errno);
        temp_ = pattern;
        removal_.add(temp_, cleanup::Removal::File);
    }
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~processUmask());
    int chmodFailed = fchmod(fd, mode);
    int chmodErrno = errno;
    close(fd);
    if (chmodFailed != 0) return fail(chmodErrno);
    return true;
}

bool OutputFile::commit(std::string &error) {
    if (std::rename(temp_.c_str(), resolved_.c_str()) != 0) {
        error = "cannot replace " + target_ + ": " + errnoText(errno);
        return false;
    }
    temp_.clear();
    removal_.drop();
    return true;
}

bool OutputFile::copyIn(const std::string &path, std::string &error) {
    int fd;
    do {
        fd = open(resolved_.c_str(), O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = "cannot write " + target_ + ": " + errnoText(errno);
        return false;
    }
    error = copyToDescriptor(path, fd, target_);
    if (close(fd) != 0 && error.empty() && errno != EINTR) error = "cannot write " + target_ + ": " + errnoText(errno);
    return error.empty();
}

}  // namespace xpmtool
