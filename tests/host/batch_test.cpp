// batch_test.cpp: the worker processes of a batch: every task runs exactly once and its
// outcome, message records whole, lands in its own place, a dying worker takes only its
// task along, a failed wait on the workers fails every task with its cause, and the
// progress line is erased at the end.
#include "host/sys/worker_pool.h"

#include "host/progress_line.h"
#include "host/sys/cleanup.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// While set, poll fails as when the kernel has no memory for its table.
std::atomic<bool> g_pollFails{false};

}  // namespace

// The process's poll: the C library's, or a failure while g_pollFails is set.
extern "C" int poll(pollfd *fds, nfds_t count, int timeout) {
    if (g_pollFails.load()) {
        errno = ENOMEM;
        return -1;
    }
    using Poll = int (*)(pollfd *, nfds_t, int);
    static const Poll next = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    return next(fds, count, timeout);
}

namespace {

using xpmtool::Message;
using xpmtool::runTasks;
using xpmtool::TaskOutcome;

std::string name(std::size_t i) { return "file" + std::to_string(i) + ".xpm"; }

// The sentences of an outcome's messages, one a line.
std::string text(const TaskOutcome &outcome) {
    std::string lines;
    for (const Message &m : outcome.messages) lines += sentence(m) + "\n";
    return lines;
}

// Task i's messages: none, one, or two of every field and severity (one message's file
// empty), so that what crosses a worker's pipe is seen whole.
std::vector<Message> messagesOf(std::size_t i) {
    std::vector<Message> messages;
    if (i % 4 >= 1) messages.push_back(Message(Message::Copy, name(i), "cause " + std::to_string(i), "other"));
    if (i % 4 >= 2) messages.push_back(Message::warning(i % 4 == 3 ? "" : name(i), std::string(i * 100, 'x')));
    if (i % 4 == 3) messages.push_back(Message::note(name(i), "noted"));
    return messages;
}

// Appends one line per run to a log shared by every process, so runs can be counted.
TaskOutcome logged(const std::string &log, std::size_t i) {
    int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    std::string line = std::to_string(i) + "\n";
    bool wrote = fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (fd >= 0) close(fd);
    if (!wrote) return {false, {Message(Message::Plain, name(i), "cannot log")}};
    return {i % 3 != 0, messagesOf(i)};
}

TEST(Batch, EveryTaskRunsOnceWithItsOutcomeInPlace) {
    constexpr std::size_t kCount = 23;
    for (int workers : {1, 2, 4, 64}) {
        SCOPED_TRACE(workers);
        std::string log = testsupport::scratchPath("runs" + std::to_string(workers));
        std::remove(log.c_str());  // the tasks append to it: a run before this one leaves its lines
        auto outcomes = runTasks(
            kCount, workers, [&](std::size_t i) { return logged(log, i); }, name);
        ASSERT_EQ(outcomes.size(), kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            EXPECT_EQ(outcomes[i].ok, i % 3 != 0) << i;
            const std::vector<Message> expected = messagesOf(i);
            ASSERT_EQ(outcomes[i].messages.size(), expected.size()) << i;
            for (std::size_t k = 0; k < expected.size(); ++k) {
                const Message &got = outcomes[i].messages[k];
                EXPECT_EQ(got.kind, expected[k].kind);
                EXPECT_EQ(got.severity, expected[k].severity);
                EXPECT_EQ(got.file, expected[k].file);
                EXPECT_EQ(got.cause, expected[k].cause);
                EXPECT_EQ(got.other, expected[k].other);
            }
        }
        std::string runs = testsupport::readFile(log);
        std::vector<int> seen(kCount, 0);
        std::size_t lines = 0;
        for (std::size_t at = 0, nl; (nl = runs.find('\n', at)) != std::string::npos; at = nl + 1) {
            ++seen.at(std::stoul(runs.substr(at, nl - at)));
            ++lines;
        }
        EXPECT_EQ(lines, kCount);
        for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(seen[i], 1) << "task " << i;
    }
}

TEST(Batch, ADyingWorkerFailsOnlyItsOwnTask) {
    auto outcomes = runTasks(
        9, 3,
        [](std::size_t i) -> TaskOutcome {
            if (i == 4) std::abort();
            if (i == 6) _exit(3);
            return {true, {}};
        },
        name);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (i == 4 || i == 6) continue;
        EXPECT_TRUE(outcomes[i].ok) << i << ": " << text(outcomes[i]);
    }
    // The failure names the task's file, as every failure of a batch does.
    EXPECT_FALSE(outcomes[4].ok);
    EXPECT_TRUE(text(outcomes[4]).starts_with("file4.xpm: the worker stopped by signal 6 ")) << text(outcomes[4]);
    EXPECT_FALSE(outcomes[6].ok);
    EXPECT_EQ(text(outcomes[6]), "file6.xpm: the worker exited with status 3\n");

    // A dead worker is replaced: when every first worker dies, new ones run the rest.
    auto replaced = runTasks(
        4, 2,
        [](std::size_t i) -> TaskOutcome {
            if (i < 2) _exit(3);
            return {true, {}};
        },
        name);
    EXPECT_FALSE(replaced[0].ok);
    EXPECT_FALSE(replaced[1].ok);
    EXPECT_TRUE(replaced[2].ok) << text(replaced[2]);
    EXPECT_TRUE(replaced[3].ok) << text(replaced[3]);
}

// A worker ended by a signal removes its own temporary files, never the ones its parent
// holds.
TEST(Batch, AWorkerEndedByASignalLeavesItsParentsFiles) {
    const std::string path = testsupport::scratchPath("parent-held.tmp");
    testsupport::writeFile(path, "kept");
    {
        xpmtool::cleanup::TempPath held;
        ASSERT_TRUE(held.adopt(path, xpmtool::cleanup::TempPath::File));
        auto outcomes = runTasks(
            2, 2,
            [](std::size_t) -> TaskOutcome {
                std::raise(SIGTERM);
                return {true, {}};
            },
            name);
        for (const TaskOutcome &outcome : outcomes) EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(std::filesystem::exists(path)) << "a worker removed its parent's file";
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// When waiting on the workers fails, every task not done fails, each named with that
// cause: none is left without a message, none is counted as converted.
TEST(Batch, AFailedWaitFailsEveryTaskNotDoneWithItsCause) {
    g_pollFails.store(true);
    auto outcomes = runTasks(
        5, 2,
        [](std::size_t) {
            return TaskOutcome{true, {}};
        },
        name);
    g_pollFails.store(false);
    ASSERT_EQ(outcomes.size(), 5u);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_FALSE(outcomes[i].ok) << i;
        EXPECT_EQ(text(outcomes[i]),
                  name(i) + ": not converted: waiting for the workers failed: " + xpmtool::errnoText(ENOMEM) + "\n");
    }
}

TEST(Batch, ProgressLineCountsAndIsErasedAtTheEnd) {
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        std::string path = testsupport::scratchPath("progress" + std::to_string(workers));
        std::FILE *out = std::fopen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        {
            xpmtool::ProgressLine line(out, 5);
            runTasks(
                5, workers,
                [](std::size_t) {
                    return TaskOutcome{true, {}};
                },
                name, [&](std::size_t done, std::size_t i) { line.show(done, name(i)); });
        }
        std::fclose(out);
        std::string text = testsupport::readFile(path);
        EXPECT_NE(text.find("\r[0/5] file0.xpm"), std::string::npos) << text;
        EXPECT_NE(text.find("/5] file4.xpm"), std::string::npos) << text;
        // What is left on the terminal after the last carriage return is blank.
        std::string last = text.substr(text.rfind('\r', text.size() - 2) + 1);
        EXPECT_EQ(last.find_first_not_of(" \r"), std::string::npos) << text;
        EXPECT_EQ(text.back(), '\r');
    }
}

}  // namespace
