// worker_pool.cpp: forked workers, each reading task numbers from one pipe and writing
// outcomes on another; the parent hands the next task to whichever worker answers first.
#include "host/sys/worker_pool.h"

#include "host/sys/cleanup.h"
#include "host/sys/fd_io.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace xpmtool {
namespace {

// One worker process as the parent sees it.
struct Worker {
    pid_t pid = -1;
    int taskFd = -1;     // the parent writes task numbers here
    int resultFd = -1;   // and reads outcomes here
    std::size_t task = 0;
    bool busy = false;
};

[[noreturn]] void workerLoop(int taskFd, int resultFd,
                             const std::function<TaskOutcome(std::size_t)> &task) {
    uint64_t index;
    while (readExactly(taskFd, &index, sizeof index)) {
        TaskOutcome outcome;
        try {
            outcome = task(static_cast<std::size_t>(index));
        } catch (const std::exception &e) {
            outcome = {false, e.what()};
        }
        uint8_t ok = outcome.ok ? 1 : 0;
        uint64_t length = outcome.message.size();
        if (!writeAll(resultFd, &ok, 1) || !writeAll(resultFd, &length, sizeof length) ||
            !writeAll(resultFd, outcome.message.data(), outcome.message.size()))
            break;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);  // not exit(): the parent's atexit handlers and buffers are not this process's
}

bool startWorker(Worker &w, const std::function<TaskOutcome(std::size_t)> &task,
                 const std::vector<Worker> &all) {
    int toWorker[2], fromWorker[2];
    if (pipe(toWorker) != 0) return false;
    if (pipe(fromWorker) != 0) {
        close(toWorker[0]);
        close(toWorker[1]);
        return false;
    }
    flushStandardOutput();
    std::fflush(stderr);
    // A signal stops every worker the parent has started: none is forked unregistered.
    cleanup::SignalsHeld held;
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {toWorker[0], toWorker[1], fromWorker[0], fromWorker[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        cleanup::becomeWorker(parent);
        // The other workers' pipes stay with the parent, so their EOFs still arrive.
        for (const Worker &other : all) {
            if (other.taskFd >= 0) close(other.taskFd);
            if (other.resultFd >= 0) close(other.resultFd);
        }
        close(toWorker[1]);
        close(fromWorker[0]);
        workerLoop(toWorker[0], fromWorker[1], task);
    }
    cleanup::addWorker(pid);
    close(toWorker[0]);
    close(fromWorker[1]);
    w.pid = pid;
    w.taskFd = toWorker[1];
    w.resultFd = fromWorker[0];
    w.busy = false;
    return true;
}

// Closes the worker's pipes and waits for it; the sentence for how it ended, if badly.
std::string stopWorker(Worker &w) {
    if (w.taskFd >= 0) close(w.taskFd);
    if (w.resultFd >= 0) close(w.resultFd);
    w.taskFd = w.resultFd = -1;
    int status = 0;
    pid_t r = waitChild(w.pid, &status);
    cleanup::dropWorker(w.pid);
    w.pid = -1;
    if (r > 0 && WIFSIGNALED(status))
        return std::string("the worker stopped by signal ") + std::to_string(WTERMSIG(status)) +
               " (" + strsignal(WTERMSIG(status)) + ")";
    if (r > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "the worker exited with status " + std::to_string(WEXITSTATUS(status));
    return "the worker stopped";
}

bool readOutcome(int fd, TaskOutcome &outcome) {
    uint8_t ok;
    uint64_t length;
    if (!readExactly(fd, &ok, 1) || !readExactly(fd, &length, sizeof length)) return false;
    outcome.ok = ok != 0;
    outcome.message.resize(static_cast<std::size_t>(length));
    return readExactly(fd, outcome.message.data(), outcome.message.size());
}

}  // namespace

std::vector<TaskOutcome> runTasks(std::size_t count, int workers,
                                  const std::function<TaskOutcome(std::size_t)> &task,
                                  const std::function<std::string(std::size_t)> &label,
                                  const std::function<void(std::size_t, std::size_t)> &started) {
    std::vector<TaskOutcome> outcomes(count);
    auto announce = [&](std::size_t done, std::size_t i) {
        if (started) started(done, i);
    };
    if (workers <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            announce(i, i);
            outcomes[i] = task(i);
        }
        return outcomes;
    }

    // A worker that dies with its pipe still open must not kill the parent on a write.
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);

    std::vector<Worker> pool(std::min<std::size_t>(static_cast<std::size_t>(workers), count));
    std::size_t next = 0, done = 0;
    auto assign = [&](Worker &w) {
        if (next == count) return;
        uint64_t index = next;
        if (!writeAll(w.taskFd, &index, sizeof index)) return;  // its death shows on resultFd
        w.task = next++;
        w.busy = true;
        announce(done, w.task);
    };
    for (Worker &w : pool) {
        if (!startWorker(w, task, pool)) break;
        assign(w);
    }
    if (pool.front().pid < 0) {  // no process could be started: run the batch here
        sigaction(SIGPIPE, &previous, nullptr);
        for (std::size_t i = 0; i < count; ++i) outcomes[i] = task(i);
        return outcomes;
    }

    while (done < count) {
        std::vector<pollfd> fds;
        std::vector<Worker *> owners;
        for (Worker &w : pool) {
            if (w.pid < 0 || !w.busy) continue;
            fds.push_back({w.resultFd, POLLIN, 0});
            owners.push_back(&w);
        }
        if (fds.empty()) {  // every worker is gone and none could be restarted
            for (std::size_t i = next; i < count; ++i) outcomes[i] = {false, label(i) + ": no worker process could run it"};
            break;
        }
        if (pollAll(fds.data(), fds.size()) < 0) break;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            Worker &w = *owners[k];
            TaskOutcome outcome;
            if (readOutcome(w.resultFd, outcome)) {
                outcomes[w.task] = std::move(outcome);
                w.busy = false;
                ++done;
                assign(w);
                continue;
            }
            outcomes[w.task] = {false, label(w.task) + ": " + stopWorker(w)};
            w.busy = false;
            ++done;
            if (next < count && startWorker(w, task, pool)) assign(w);
        }
    }
    for (Worker &w : pool)
        if (w.pid >= 0) stopWorker(w);
    sigaction(SIGPIPE, &previous, nullptr);
    return outcomes;
}

}  // namespace xpmtool
