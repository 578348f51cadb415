// output_file.cpp: symbolic links followed, mkstemp beside the file with a plain create's
// permissions, rename on success; standard output, devices and pipes written in one copy.
#include "host/sys/output_file.h"

#include "host/fd_io.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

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

// The temporary file's name beside path: "<path>.XXXXXX" for mkstemp, its base cut where
// the whole would be longer than the folder's longest name (the array name an XPM file
// gets comes from its first 40 bytes, which stay).
std::string temporaryPattern(const std::string &path) {
    constexpr std::string_view kSuffix = ".XXXXXX";
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = NAME_MAX;
    const std::size_t room = static_cast<std::size_t>(longest) > kSuffix.size() + 40
                                 ? static_cast<std::size_t>(longest) - kSuffix.size()
                                 : 40;
    std::string pattern = path.substr(0, baseStart) + path.substr(baseStart, room);
    return pattern.append(kSuffix);
}

}  // namespace

Failure OutputFile::create(const std::string &target, ScratchDir &scratch, std::string_view streamName) {
    toStdout_ = target == kStandardStream;
    targetName_ = toStdout_ ? std::string(kStandardOutputName) : target;
    resolved_ = target;
    auto fail = [&](int cause) { return systemError(Message::Create, target, cause); };
    struct stat st;
    bool exists = false;
    if (!toStdout_) {
        // What the system finds through the links: a device, a pipe or a socket is opened
        // by target's own name (a /dev/stdout that names a pipe has no path to follow);
        // only the way to a regular file, or to nothing, is followed by hand.
        exists = stat(target.c_str(), &st) == 0;
        if (!exists && errno != ENOENT) return fail(errno);
        if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);
        stream_ = exists && !S_ISREG(st.st_mode);
        if (!stream_ && !followLinks(resolved_)) return fail(errno);
    }
    if (toStdout_ || stream_) {
        // A failure there is the private folder's (a full TMPDIR), and is named so.
        if (Failure failed = scratch.create()) return failed;
        if (Failure failed = scratch.file(streamName, file_.path)) return failed;
        file_.name = file_.path + " (the image for " + targetName_ + ")";
        return {};
    }
    std::string pattern = temporaryPattern(resolved_);
    int fd;
    {
        cleanup::SignalsHeld held;
        fd = mkstemp(pattern.data());
        if (fd < 0) return fail(errno);
        if (!temp_.adopt(pattern, cleanup::TempPath::File)) {
            close(fd);
            return Message(Message::Create, target, cleanup::kRegistryFull);
        }
    }
    file_.path = std::move(pattern);
    file_.name = target;
    Fd file(fd);
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~processUmask());
    if (fchmod(fd, mode) != 0) return fail(errno);
    return {};
}

Failure OutputFile::commit() {
    if (toStdout_ || stream_) return copyToStream();
    if (std::rename(file_.path.c_str(), resolved_.c_str()) != 0)
        return systemError(Message::Replace, targetName_, errno);
    temp_.release();
    return {};
}

Failure OutputFile::copyToStream() {
    auto fail = [&](int cause) { return systemError(Message::Write, targetName_, cause); };
    Fd target(toStdout_ ? -1 : openFile(resolved_.c_str(), O_WRONLY));
    if (!toStdout_ && target.get() < 0) return fail(errno);
    Fd image(openFile(file_.path.c_str(), O_RDONLY));
    if (image.get() < 0) return fail(errno);
    // A closed pipe ends the tool through the SIGPIPE handler, which removes what it
    // made (cleanup.h).
    if (copyAll(image.get(), toStdout_ ? STDOUT_FILENO : target.get()) != CopyResult::Done) return fail(errno);
    if (!target.close()) return fail(errno);
    return {};
}

}  // namespace xpmtool
