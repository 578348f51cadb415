// output_file.cpp: mkstemp beside the target, the permissions a plain create would give,
// rename on success, removal on every other way out.
#include "host/output_file.h"

#include "host/text.h"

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

}  // namespace

OutputFile::~OutputFile() {
    if (!temp_.empty()) std::remove(temp_.c_str());
}

bool OutputFile::create(const std::string &target, std::string &error) {
    std::string pattern = target + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot create " + target + ": " + errnoText(errno);
        return false;
    }
    struct stat st;
    mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~processUmask());
    int chmodFailed = fchmod(fd, mode);
    int chmodErrno = errno;
    close(fd);
    temp_ = pattern;
    target_ = target;
    if (chmodFailed != 0) {
        error = "cannot create " + target + ": " + errnoText(chmodErrno);
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string &error) {
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = "cannot replace " + target_ + ": " + errnoText(errno);
        return false;
    }
    temp_.clear();
    return true;
}

}  // namespace xpmtool
