// cleanup.cpp: the registry in fixed static slots, and the signal handler, which uses
// only calls that are safe in a handler (pthread_kill, kill, waitpid, unlink, rmdir,
// _exit).
#include "host/cleanup.h"

#include <limits.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>

namespace xpmtool::cleanup {

namespace {

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A conversion registers at most its temporary file, the scratch folder and three files
// in it; a batch's parent registers its workers (at most 256).
constexpr int kPathSlots = 16;
constexpr int kWorkerSlots = 256;

struct PathSlot {
    std::atomic<int> kind{0};  // 0: free; else a Removal::Kind, stored once path is complete
    char path[PATH_MAX];
};

PathSlot g_paths[kPathSlots];
std::atomic<pid_t> g_workers[kWorkerSlots];
// The thread that registers and holds signals. Other threads (the quantizer's) may take
// a signal sent to the process; they pass it on to this one, so that the handler never
// runs beside a registration in progress.
pthread_t g_mainThread;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "the handler reads the slots without a lock");

void removeAll(int kind) {
    for (PathSlot &slot : g_paths)
        if (slot.kind.load(std::memory_order_acquire) == kind) {
            if (kind == Removal::File) unlink(slot.path);
            else rmdir(slot.path);
        }
}

void onSignal(int sig) {
    if (!pthread_equal(pthread_self(), g_mainThread)) {
        pthread_kill(g_mainThread, sig);
        return;
    }
    for (std::atomic<pid_t> &worker : g_workers)
        if (pid_t pid = worker.load(); pid > 0) kill(pid, SIGTERM);
    // A worker removes its own temporary file; the tool ends after every worker has.
    for (std::atomic<pid_t> &worker : g_workers)
        if (pid_t pid = worker.load(); pid > 0)
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    removeAll(Removal::File);
    removeAll(Removal::Folder);
    _exit(128 + sig);
}

void handle(int sig, bool evenIfIgnored) {
    struct sigaction action{}, previous{};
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
    sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void Removal::add(const std::string &path, Kind kind) {
    drop();
    if (path.size() >= PATH_MAX) return;
    for (int i = 0; i < kPathSlots; ++i) {
        if (g_paths[i].kind.load(std::memory_order_relaxed) != 0) continue;
        std::memcpy(g_paths[i].path, path.c_str(), path.size() + 1);
        g_paths[i].kind.store(kind, std::memory_order_release);
        slot_ = i;
        return;
    }
}

void Removal::drop() noexcept {
    if (slot_ >= 0) g_paths[slot_].kind.store(0, std::memory_order_release);
    slot_ = -1;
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

void startWorker(pid_t parent) {
    g_mainThread = pthread_self();  // the one thread of the forked process
    for (PathSlot &slot : g_paths) slot.kind.store(0);
    for (std::atomic<pid_t> &worker : g_workers) worker.store(0);
    handle(SIGTERM, true);
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    sigset_t set;
    handledSet(set);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // The parent may have gone before the line above asked to hear of it.
    if (getppid() != parent) raise(SIGTERM);
}

}  // namespace xpmtool::cleanup
