// worker_pool.cpp: forked workers, each reading task numbers from one pipe and writing
// outcomes on another; the parent hands the next task to whichever worker answers first.
#include "host/sys/worker_pool.h"

#include "host/sys/cleanup.h"
#include "host/fd_io.h"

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
    int taskFd = -1;    // the parent writes task numbers here
    int resultFd = -1;  // and reads outcomes here
    std::size_t task = 0;
    bool busy = false;
};

// An outcome as it crosses the pipe: ok, the count of messages, and each message's kind,
// severity, and file, cause and other file, each a length and its bytes.
std::string encode(const TaskOutcome &outcome) {
    std::string bytes;
    auto number = [&](uint64_t value) { bytes.append(reinterpret_cast<const char *>(&value), sizeof value); };
    auto text = [&](const std::string &value) {
        number(value.size());
        bytes += value;
    };
    bytes += static_cast<char>(outcome.ok ? 1 : 0);
    number(outcome.messages.size());
    for (const Message &m : outcome.messages) {
        bytes += static_cast<char>(m.kind);
        bytes += static_cast<char>(m.severity);
        text(m.file);
        text(m.cause);
        text(m.other);
    }
    return bytes;
}

[[noreturn]] void workerLoop(int taskFd, int resultFd, const std::function<TaskOutcome(std::size_t)> &task,
                             const std::function<std::string(std::size_t)> &label) {
    uint64_t index;
    while (readExactly(taskFd, &index, sizeof index)) {
        TaskOutcome outcome;
        try {
            outcome = task(static_cast<std::size_t>(index));
        } catch (const std::exception &e) {
            outcome = {false, {Message(Message::Plain, label(static_cast<std::size_t>(index)), e.what())}};
        }
        const std::string bytes = encode(outcome);
        const uint64_t length = bytes.size();
        if (!writeAll(resultFd, &length, sizeof length) || !writeAll(resultFd, bytes.data(), bytes.size())) break;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);  // not exit(): the parent's atexit handlers and buffers are not this process's
}

bool startWorker(Worker &w, const std::function<TaskOutcome(std::size_t)> &task,
                 const std::function<std::string(std::size_t)> &label, const std::vector<Worker> &all) {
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
        workerLoop(toWorker[0], fromWorker[1], task, label);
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
        return std::string("the worker stopped by signal ") + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    if (r > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "the worker exited with status " + std::to_string(WEXITSTATUS(status));
    return "the worker stopped";
}

// The outcome a worker wrote; false when the pipe ended or its bytes are not an outcome.
bool readOutcome(int fd, TaskOutcome &outcome) {
    uint64_t length;
    if (!readExactly(fd, &length, sizeof length) || length > (uint64_t{1} << 32)) return false;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (!readExactly(fd, bytes.data(), bytes.size())) return false;
    std::size_t at = 0;
    auto take = [&](void *out, std::size_t size) {
        if (bytes.size() - at < size) return false;
        std::memcpy(out, bytes.data() + at, size);
        at += size;
        return true;
    };
    auto text = [&](std::string &value) {
        uint64_t size;
        if (!take(&size, sizeof size) || bytes.size() - at < size) return false;
        value.assign(bytes, at, static_cast<std::size_t>(size));
        at += static_cast<std::size_t>(size);
        return true;
    };
    uint8_t ok;
    uint64_t count;
    if (!take(&ok, 1) || !take(&count, sizeof count)) return false;
    outcome.ok = ok != 0;
    outcome.messages.clear();
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t kind, severity;
        std::string file, cause, other;
        if (!take(&kind, 1) || !take(&severity, 1) || kind >= Message::KindCount ||
            severity > static_cast<uint8_t>(Message::Severity::note) || !text(file) || !text(cause) || !text(other))
            return false;
        outcome.messages.push_back(
            Message(static_cast<Message::Kind>(kind), std::move(file), std::move(cause), std::move(other))
                .as(static_cast<Message::Severity>(severity)));
    }
    return at == bytes.size();
}

}  // namespace

std::vector<TaskOutcome> runTasks(std::size_t count, int workers, const std::function<TaskOutcome(std::size_t)> &task,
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

    const cleanup::BrokenPipesIgnored brokenPipes;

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
        if (!startWorker(w, task, label, pool)) break;
        assign(w);
    }
    if (pool.front().pid < 0) {  // no process could be started: run the batch here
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
            for (std::size_t i = next; i < count; ++i)
                outcomes[i] = {false, {Message(Message::Plain, label(i), "no worker process could run it")}};
            break;
        }
        if (pollAll(fds.data(), fds.size()) < 0) {
            const std::string cause = "not converted: waiting for the workers failed: " + errnoText(errno);
            for (Worker *w : owners) outcomes[w->task] = {false, {Message(Message::Plain, label(w->task), cause)}};
            for (std::size_t i = next; i < count; ++i)
                outcomes[i] = {false, {Message(Message::Plain, label(i), cause)}};
            break;
        }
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
            outcomes[w.task] = {false, {Message(Message::Plain, label(w.task), stopWorker(w))}};
            w.busy = false;
            ++done;
            if (next < count && startWorker(w, task, label, pool)) assign(w);
        }
    }
    for (Worker &w : pool)
        if (w.pid >= 0) stopWorker(w);
    return outcomes;
}

}  // namespace xpmtool
