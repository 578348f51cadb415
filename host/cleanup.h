// cleanup.h: what a signal removes before xpmtool exits: the temporary output file, the
// scratch folder with its files, and the batch's worker processes, registered here.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace xpmtool::cleanup {

// Handles SIGINT, SIGTERM, SIGHUP (each unless it was ignored when the tool started) and
// SIGPIPE: the handler stops the registered workers and waits for them, removes the
// registered files, then the registered folders, and exits with 128 plus the signal
// number, with no message. A closed pipe thus ends the tool quietly with 141.
void installSignalHandlers();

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

// A path the handler removes: a file, or a folder (removed after the files, so that a
// folder whose files are all registered goes too). Registered paths must fit PATH_MAX,
// as every path the system opens does; a longer one is not registered.
class Removal {
public:
    enum Kind : int { File = 1, Folder = 2 };
    Removal() = default;
    Removal(const std::string &path, Kind kind) { add(path, kind); }
    ~Removal() { drop(); }
    Removal(const Removal &) = delete;
    Removal &operator=(const Removal &) = delete;

    void add(const std::string &path, Kind kind);
    // The handler leaves the path alone from here on (it was renamed or removed).
    void drop() noexcept;

private:
    int slot_ = -1;
};

// A worker process the handler stops (SIGTERM) and waits for.
void addWorker(pid_t pid);
void dropWorker(pid_t pid) noexcept;

// In a worker just forked: the parent's registrations are the parent's, SIGTERM (the
// parent's stop) is handled whatever the tool started with, the signals held around the
// fork are let through, and the worker ends when its parent does.
void startWorker(pid_t parent);

}  // namespace xpmtool::cleanup
