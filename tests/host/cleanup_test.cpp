// cleanup_test.cpp: the signal handler of host/sys/cleanup in a process of its own: a
// signal that another thread takes while the main thread holds signals waits for the
// registration in progress, and then removes what was registered; a path that finds the
// registry full is refused, not left for no handler to remove.
#include "host/sys/cleanup.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

using xpmtool::cleanup::SignalsHeld;
using xpmtool::cleanup::TempPath;

TEST(Cleanup, ASignalTakenByAnotherThreadWaitsForTheHeldRegistrationAndRemovesIt) {
    const std::string path = testsupport::fixture("cleanup-held.tmp", "made before it is registered");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        xpmtool::cleanup::installSignalHandlers();
        std::atomic<bool> send{false};
        // Started before the main thread holds signals, so the signal is this thread's
        // to take: the only one that lets it through.
        std::thread other([&] {
            while (!send.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            kill(getpid(), SIGTERM);
            for (;;) pause();
        });
        TempPath registered;
        {
            SignalsHeld held;
            send.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!registered.adopt(path, TempPath::File)) _exit(3);
        }  // the signal, passed on to this thread, is let through here
        std::this_thread::sleep_for(std::chrono::seconds(5));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_FALSE(std::filesystem::exists(path)) << "the file registered 200 ms into the held scope is removed";
}

TEST(Cleanup, APathBeyondTheRegistryIsRefusedAndStillRemovedWhenItGoes) {
    std::list<TempPath> held;
    std::vector<std::string> paths;
    bool refused = false;
    for (int i = 0; i < 64 && !refused; ++i) {
        paths.push_back(testsupport::fixture("registry-" + std::to_string(i) + ".tmp", "x"));
        refused = !held.emplace_back().adopt(paths.back(), TempPath::File);
    }
    ASSERT_TRUE(refused) << "the registry never filled";
    held.clear();
    for (const std::string &path : paths) EXPECT_FALSE(std::filesystem::exists(path)) << path;
    // Its slots are free again.
    TempPath again;
    EXPECT_TRUE(again.adopt(testsupport::fixture("registry-again.tmp", "x"), TempPath::File));
}

}  // namespace
