// cleanup_test.cpp: the signal handler of host/sys/cleanup in a process of its own: a
// signal that another thread takes while the main thread holds signals waits for the
// registration in progress, and then removes what was registered; a path that finds the
// registry full is refused, not left for no handler to remove, and the scratch folder,
// its files and an output's file beside its target fail then and leave nothing.
#include "host/sys/cleanup.h"
#include "host/sys/output_file.h"
#include "host/sys/scratch_dir.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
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

// Every temporary path of the tool's own that finds the registry full is a failure that
// says so, and what was made for it goes at once.
TEST(Cleanup, TheToolsTemporaryPathsFailWhenTheRegistryIsFull) {
    namespace fs = std::filesystem;
    const std::string tmp = testsupport::scratchPath("registry-full-tmpdir");
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    // TMPDIR names the folder for the test, and comes back as it was on every way out.
    struct Tmpdir {
        const char *saved = std::getenv("TMPDIR");
        std::string was = saved != nullptr ? saved : "";
        explicit Tmpdir(const std::string &dir) { setenv("TMPDIR", dir.c_str(), 1); }
        ~Tmpdir() { saved != nullptr ? setenv("TMPDIR", was.c_str(), 1) : unsetenv("TMPDIR"); }
    } tmpdir(tmp);
    {
        xpmtool::ScratchDir early;  // created while a slot was free
        ASSERT_FALSE(early.create());
        std::list<TempPath> held;
        for (int i = 0; i < 64; ++i)
            if (!held.emplace_back().adopt(testsupport::scratchPath("fill-" + std::to_string(i)), TempPath::File))
                break;

        std::string path;
        const xpmtool::Failure file = early.file("input", path);
        ASSERT_TRUE(file);
        EXPECT_NE(sentence(*file).find(xpmtool::cleanup::kRegistryFull), std::string::npos) << sentence(*file);
        {
            xpmtool::ScratchDir late;
            const xpmtool::Failure folder = late.create();
            ASSERT_TRUE(folder);
            EXPECT_NE(sentence(*folder).find(xpmtool::cleanup::kRegistryFull), std::string::npos) << sentence(*folder);
        }
        const std::string out = tmp + "/out";
        fs::create_directories(out);
        {
            xpmtool::ScratchDir unused;
            xpmtool::OutputFile output;
            const xpmtool::Failure beside = output.create(out + "/image.png", unused, "image");
            ASSERT_TRUE(beside);
            EXPECT_NE(sentence(*beside).find(xpmtool::cleanup::kRegistryFull), std::string::npos) << sentence(*beside);
        }
        EXPECT_TRUE(fs::is_empty(out)) << "the file beside the target stayed";
        fs::remove(out);
    }
    EXPECT_TRUE(fs::is_empty(tmp)) << "a scratch folder stayed";
}

}  // namespace
