// cleanup_test.cpp: the signal handler of host/sys/cleanup in a process of its own: a
// signal that another thread takes while the main thread holds signals waits for the
// registration in progress, and then removes what was registered.
#include "host/sys/cleanup.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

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
            registered.adopt(path, TempPath::File);
        }  // the signal, passed on to this thread, is let through here
        std::this_thread::sleep_for(std::chrono::seconds(5));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_FALSE(std::filesystem::exists(path)) << "the file registered 200 ms into the held scope is removed";
}

}  // namespace
