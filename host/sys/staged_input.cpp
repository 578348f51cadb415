// staged_input.cpp: a pipe told apart from a file, and the copy of a stream into the
// scratch folder, a failed read told apart from a failed write.
#include "host/sys/staged_input.h"

#include "host/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace xpmtool {

namespace {

// Copies everything that can be read from in (named name) into a new file at path (0600).
Failure copyInto(int in, const std::string &name, const std::string &path) {
    auto copyFailed = [&](int cause) {
        Message error = systemError(Message::Copy, name, cause);
        error.other = path;
        return error;
    };
    Fd out(openFile(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    if (out.get() < 0) return copyFailed(errno);
    switch (copyAll(in, out.get())) {
        case CopyResult::ReadFailed: return systemError(Message::CannotRead, name, errno);
        case CopyResult::WriteFailed: return copyFailed(errno);
        case CopyResult::Done: break;
    }
    if (!out.close()) return copyFailed(errno);
    return {};
}

// True when path names a named pipe or a socket (the system's /dev/fd/N of a pipe
// among them).
bool isPipe(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

Failure stageInput(ScratchDir &scratch, const std::string &in, std::string &staged) {
    const bool standardInput = in == kStandardStream;
    if (!standardInput && !isPipe(in)) {
        staged = in;
        return {};
    }
    if (Failure failed = scratch.create()) return failed;
    if (Failure failed = scratch.file("input", staged)) return failed;
    if (standardInput) return copyInto(STDIN_FILENO, kStandardInputName, staged);
    Fd pipe(openFile(in.c_str(), O_RDONLY));
    if (pipe.get() < 0) return systemError(Message::CannotOpen, in, errno);
    return copyInto(pipe.get(), in, staged);
}

}  // namespace xpmtool
