// cleanup.cpp: the registry in fixed static slots, the one routine that removes a path,
// and the signal handler, which makes only calls that are safe in a handler.
#include "host/sys/cleanup.h"

#include "host/fd_io.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cstring>

namespace xpmtool::cleanup {

namespace {

// The signals that end a process by default, crash and real-time signals aside (the
// list of coreutils' sort): the tool ends by them through the handler. A rule for
// another signal goes here.
constexpr int kHandled[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGALRM, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
#ifdef SIGVTALRM
    SIGVTALRM,
#endif
#ifdef SIGPROF
    SIGPROF,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// A conversion registers at most its temporary file, the scratch folder and three files
// in it; a batch's parent registers its workers (at most 256).
constexpr int kPathSlots = 16;
constexpr int kWorkerSlots = 256;

struct PathSlot {
    std::atomic<int> kind{0};  // 0: free; else a TempPath::Kind, stored once path is complete
    char path[PATH_MAX];
};

PathSlot g_paths[kPathSlots];
std::atomic<pid_t> g_workers[kWorkerSlots];
std::atomic<int> g_lineFd{-1};
std::atomic<std::size_t> g_lineWidth{0};
// The thread that registers and holds signals. Other threads (the quantizer's) may take
// a signal sent to the process; they pass it on to this one, so that the handler never
// runs beside a registration in progress.
pthread_t g_mainThread;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free &&
                  std::atomic<std::size_t>::is_always_lock_free,
              "the handler reads the slots without a lock");

// The one removal of a temporary path, on every way out.
void removePath(const char *path, int kind) noexcept {
    if (kind == TempPath::File)
        unlink(path);
    else
        rmdir(path);
}

void removeRegistered(int kind) noexcept {
    for (PathSlot &slot : g_paths)
        if (slot.kind.load(std::memory_order_acquire) == kind) removePath(slot.path, kind);
}

void clearTerminalLine() noexcept {
    const int fd = g_lineFd.load();
    std::size_t width = g_lineWidth.load();
    if (fd < 0 || width == 0) return;
    char blank[82];
    if (width > sizeof blank - 2) width = sizeof blank - 2;
    std::memset(blank, ' ', width + 2);
    blank[0] = blank[width + 1] = '\r';
    (void)!write(fd, blank, width + 2);
}

// Ends the process by sig itself, so that a shell sees the signal (and stops a loop):
// its default action restored, let through, raised. _exit is the fallback of a signal
// whose default is not to end the process.
[[noreturn]] void dieBy(int sig) noexcept {
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// Calls only what is safe in a handler: pthread_kill, kill, waitpid, write, unlink,
// rmdir, signal, pthread_sigmask, raise, _exit.
void onSignal(int sig) {
    if (!pthread_equal(pthread_self(), g_mainThread)) {
        pthread_kill(g_mainThread, sig);
        return;
    }
    for (std::atomic<pid_t> &worker : g_workers)
        if (pid_t pid = worker.load(); pid > 0) kill(pid, SIGTERM);
    // A worker removes its own temporary file; the tool ends after every worker has.
    for (std::atomic<pid_t> &worker : g_workers)
        if (pid_t pid = worker.load(); pid > 0) waitChild(pid, nullptr);
    clearTerminalLine();
    removeRegistered(TempPath::File);
    removeRegistered(TempPath::Folder);
    dieBy(sig);
}

void handle(int sig, bool evenIfIgnored) {
    struct sigaction action {
    }, previous{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int other : kHandled) sigaddset(&action.sa_mask, other);
    if (!evenIfIgnored && sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
    sigaction(sig, &action, nullptr);
}

void handledSet(sigset_t &set) {
    sigemptyset(&set);
    for (int sig : kHandled) sigaddset(&set, sig);
}

}  // namespace

void installSignalHandlers() {
    g_mainThread = pthread_self();
    // A signal ignored from the start (nohup's SIGHUP, a background job's SIGINT) stays
    // ignored; a closed pipe always ends the tool quietly.
    for (int sig : kHandled) handle(sig, sig == SIGPIPE);
}

SignalsHeld::SignalsHeld() {
    sigset_t set;
    handledSet(set);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

bool TempPath::adopt(std::string path, Kind kind) {
    remove();
    path_ = std::move(path);
    kind_ = kind;
    if (path_.size() >= PATH_MAX) return true;
    for (int i = 0; i < kPathSlots; ++i) {
        if (g_paths[i].kind.load(std::memory_order_relaxed) != 0) continue;
        std::memcpy(g_paths[i].path, path_.c_str(), path_.size() + 1);
        g_paths[i].kind.store(kind, std::memory_order_release);
        slot_ = i;
        return true;
    }
    return false;
}

void TempPath::release() noexcept {
    if (slot_ >= 0) g_paths[slot_].kind.store(0, std::memory_order_release);
    slot_ = -1;
    path_.clear();
}

void TempPath::remove() noexcept {
    if (!path_.empty()) removePath(path_.c_str(), kind_);
    release();
}

void addWorker(pid_t pid) {
    for (std::atomic<pid_t> &worker : g_workers) {
        pid_t free = 0;
        if (worker.compare_exchange_strong(free, pid)) return;
    }
}

void dropWorker(pid_t pid) noexcept {
    for (std::atomic<pid_t> &worker : g_workers) {
        pid_t mine = pid;
        if (worker.compare_exchange_strong(mine, 0)) return;
    }
}

void becomeWorker(pid_t parent) {
    g_mainThread = pthread_self();  // the one thread of the forked process
    for (PathSlot &slot : g_paths) slot.kind.store(0);
    for (std::atomic<pid_t> &worker : g_workers) worker.store(0);
    g_lineWidth.store(0);  // the parent's line is the parent's to clear
    handle(SIGTERM, true);
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    sigset_t set;
    handledSet(set);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    // The parent may have gone before the line above asked to hear of it.
    if (getppid() != parent) raise(SIGTERM);
}

BrokenPipesIgnored::BrokenPipesIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_);
}

BrokenPipesIgnored::~BrokenPipesIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }

void keepGoingPastFileSizeLimit() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void setTerminalLine(int fd, std::size_t width) noexcept {
    g_lineWidth.store(0);
    g_lineFd.store(fd);
    g_lineWidth.store(width);
}

}  // namespace xpmtool::cleanup
