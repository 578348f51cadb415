// cleanup.h: the signals that end xpmtool and what they leave behind: every temporary
// file and folder (TempPath), the batch's worker processes and the terminal line.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace xpmtool::cleanup {

// Handles every signal that ends a process by default but the crash and real-time ones
// (SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGXCPU,
// SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR), each unless it was ignored when the
// tool started, SIGPIPE even then: the handler stops the registered workers and waits
// for them, clears the terminal line, removes the registered files, then the registered
// folders, and ends the tool by the signal itself (its default action restored, let
// through and raised), with no message, so that a shell sees 128 plus its number and
// stops a loop. A closed pipe thus ends the tool quietly.
void installSignalHandlers();

// For a batch: SIGXFSZ is ignored from here on, so that a write beyond the file-size
// limit fails with EFBIG (that file's failure) and the batch goes on.
void keepGoingPastFileSizeLimit();

// While one lives, SIGPIPE is ignored, and the previous disposition comes back after:
// a batch's worker that dies with its pipe still open must not end the parent on a
// write to it, which fails with EPIPE instead.
class BrokenPipesIgnored {
public:
    BrokenPipesIgnored();
    ~BrokenPipesIgnored();
    BrokenPipesIgnored(const BrokenPipesIgnored &) = delete;
    BrokenPipesIgnored &operator=(const BrokenPipesIgnored &) = delete;

private:
    struct sigaction previous_ {};
};

// While one lives, the handled signals wait: for a file created and registered in one
// step, or a worker forked and registered.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t saved_;
};

// The cause of a temporary path that finds every slot of the handler's taken.
inline constexpr const char *kRegistryFull = "the tool holds as many temporary files as it can remove on a signal";

// A temporary file or folder of the tool's own: removed when it goes, or by the signal
// handler when a signal ends the tool first, by the same routine. A folder goes after
// the files, so that a folder whose files are all TempPaths goes too. Paths longer than
// PATH_MAX (which the system opens none of) are removed when they go, but not by the
// handler.
class TempPath {
public:
    enum Kind : int { File = 1, Folder = 2 };
    TempPath() = default;
    ~TempPath() { remove(); }
    TempPath(const TempPath &) = delete;
    TempPath &operator=(const TempPath &) = delete;

    // Takes path on (whether or not it exists yet); the one it held is removed first.
    // False when every slot the handler removes is taken: the path is still removed
    // when the TempPath goes, but a signal would leave it, so the caller fails.
    [[nodiscard]] bool adopt(std::string path, Kind kind);
    const std::string &path() const noexcept { return path_; }
    bool empty() const noexcept { return path_.empty(); }
    // The path is no longer the tool's (it was renamed): it is left alone from here on.
    void release() noexcept;
    // Removes the path now.
    void remove() noexcept;

private:
    std::string path_;
    Kind kind_ = File;
    int slot_ = -1;
};

// A worker process the handler stops (SIGTERM) and waits for.
void addWorker(pid_t pid);
void dropWorker(pid_t pid) noexcept;

// In a worker just forked: the parent's registrations are the parent's, SIGTERM (the
// parent's stop) is handled whatever the tool started with, the signals held around the
// fork are let through, and the worker ends when its parent does.
void becomeWorker(pid_t parent);

// The line of width columns that the tool keeps on the terminal fd (a progress line):
// the handler blanks it before the tool ends. Width 0: there is none.
void setTerminalLine(int fd, std::size_t width) noexcept;

}  // namespace xpmtool::cleanup
