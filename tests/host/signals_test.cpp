// signals_test.cpp: SIGINT, SIGTERM and SIGHUP while the tool holds its temporary files
// (one file, standard input, standard output, a batch, info -): nothing is left, OUT is
// as it was, no worker goes on, the status is 128 plus the signal; a closed pipe ends
// the tool quietly; the scratch folder and its copy of standard input are private.
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using testsupport::entries;
using testsupport::fixture;
using testsupport::freshDir;
using testsupport::readFile;
using testsupport::scratchPath;

const std::string &kXpm = testsupport::kRedBlueXpm;

// A running xpmtool with the handled signals at their defaults, whatever this test
// inherited; stdinFd and stdoutFd become its standard input and output when not -1.
struct Started {
    pid_t pid = -1;
    std::string errPath;
};

Started start(const std::vector<std::string> &args, const std::string &tmpdir, int stdinFd = -1,
              int stdoutFd = -1) {
    static int runs = 0;
    Started s;
    s.errPath = scratchPath("signals-" + std::to_string(++runs) + ".err");
    std::vector<std::string> store{testsupport::toolPath()};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore{"TMPDIR=" + tmpdir};
    for (char **e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) envStore.emplace_back(*e);
    std::vector<char *> envp;
    for (std::string &e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, s.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&s.pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) s.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return s;
}

// How the process ended: its exit status, or -1 when a signal killed it.
int finish(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits up to 20 seconds for ready(); false when it never came.
bool waitFor(const std::function<bool()> &ready) {
    for (int i = 0; i < 2000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The files in dir whose names start with prefix and a period and go on with six
// characters: the temporary files of OUT "prefix".
int tempFiles(const std::string &dir, const std::string &prefix) {
    int n = 0;
    for (const std::string &name : entries(dir))
        if (name.size() == prefix.size() + 7 && name.rfind(prefix + ".", 0) == 0) ++n;
    return n;
}

// The private folder in tmpdir and its file "input", once both are there.
bool holdsInput(const std::string &tmpdir) {
    for (const std::string &name : entries(tmpdir))
        if (fs::exists(tmpdir + "/" + name + "/input")) return true;
    return false;
}

// A P6 image larger than a pipe holds, so that writing it to a pipe nobody reads blocks.
std::string largePpm() {
    const int width = 256, height = 256;
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int i = 0; i < width * height; ++i) ppm += {char(i), char(i >> 8), char(i * 7)};
    return ppm;
}

enum class Where { OneFile, StandardInput, StandardOutput, Batch, InfoOfStandardInput };

TEST(XpmtoolSignals, AnInterruptedConversionLeavesNothingAndExitsWith128PlusTheSignal) {
    const std::string ppm = fixture("signals-large.ppm", largePpm());
    const std::string good = fixture("signals-good.xpm", kXpm);
    struct Case {
        const char *name;
        Where where;
    };
    const Case cases[] = {{"one_file", Where::OneFile},
                          {"stdin", Where::StandardInput},
                          {"stdout", Where::StandardOutput},
                          {"batch", Where::Batch},
                          {"info_stdin", Where::InfoOfStandardInput}};
    for (const Case &c : cases) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            const std::string name = std::string(c.name) + "-" + std::to_string(sig);
            SCOPED_TRACE(name);
            const std::string tmp = freshDir("signals-tmp-" + name);
            const std::string dir = freshDir("signals-dir-" + name);
            const std::string out = dir + "/out.png";
            testsupport::writeFile(out, "precious");
            // An input named as a FIFO that nobody writes: opening it blocks the reader.
            std::vector<std::string> fifos;
            auto fifo = [&](const std::string &file) {
                fifos.push_back(dir + "/" + file);
                EXPECT_EQ(mkfifo(fifos.back().c_str(), 0600), 0);
                return fifos.back();
            };
            int pipeFds[2] = {-1, -1};
            Started tool;
            std::function<bool()> holdsTemporaryFiles;
            std::vector<std::string> left{"out.png"};  // what dir holds afterwards, FIFOs aside
            switch (c.where) {
            case Where::OneFile:
                tool = start({"convert", fifo("in.xpm"), out}, tmp);
                holdsTemporaryFiles = [&] { return tempFiles(dir, "out.png") == 1; };
                break;
            case Where::StandardInput:
                // Standard input from a pipe this test holds open without writing.
                ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
                tool = start({"convert", "-", out}, tmp, pipeFds[0]);
                holdsTemporaryFiles = [&] { return tempFiles(dir, "out.png") == 1 && holdsInput(tmp); };
                break;
            case Where::StandardOutput:
                // Standard output into a pipe this test does not read: the copy blocks.
                ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
                tool = start({"convert", "--to", "ppm", ppm, "-"}, tmp, -1, pipeFds[1]);
                holdsTemporaryFiles = [&] {
                    pollfd p{pipeFds[0], POLLIN, 0};
                    return poll(&p, 1, 0) == 1 && !entries(tmp).empty();
                };
                break;
            case Where::InfoOfStandardInput:
                ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
                tool = start({"info", "-"}, tmp, pipeFds[0]);
                holdsTemporaryFiles = [&] { return holdsInput(tmp); };
                break;
            case Where::Batch:
                // Two workers, each blocked on a FIFO with its output's temporary file
                // made; a file either would convert next.
                tool = start({"convert", "-o", dir, "--to", "png", "-j", "2", fifo("a.xpm"), fifo("b.xpm"), good,
                              fifo("c.xpm")},
                             tmp);
                holdsTemporaryFiles = [&] { return tempFiles(dir, "a.png") == 1 && tempFiles(dir, "b.png") == 1; };
                break;
            }
            ASSERT_GT(tool.pid, 0);
            const bool held = waitFor(holdsTemporaryFiles);
            EXPECT_TRUE(held) << "the temporary files never appeared: " << readFile(tool.errPath);
            kill(tool.pid, sig);
            EXPECT_EQ(finish(tool.pid), 128 + sig);
            EXPECT_EQ(readFile(tool.errPath), "");
            for (int fd : pipeFds)
                if (fd >= 0) close(fd);

            EXPECT_TRUE(entries(tmp).empty()) << "the scratch folder is gone";
            EXPECT_EQ(readFile(out), "precious");
            // No process waits on a FIFO any more: the workers are gone with the parent.
            for (const std::string &f : fifos) {
                int fd = open(f.c_str(), O_WRONLY | O_NONBLOCK);
                EXPECT_LT(fd, 0) << f << " still has a reader";
                if (fd >= 0) close(fd);
                fs::remove(f);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(entries(dir), left) << "nothing written, nothing left, after the signal too";
        }
    }
}

TEST(XpmtoolSignals, TheScratchFolderAndItsCopyOfStandardInputArePrivate) {
    const std::string tmp = freshDir("signals-private");
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    Started tool = start({"convert", "-", scratchPath("private.png")}, tmp, fds[0]);
    ASSERT_GT(tool.pid, 0);
    EXPECT_TRUE(waitFor([&] { return holdsInput(tmp); }));
    const std::vector<std::string> folders = entries(tmp);
    ASSERT_EQ(folders.size(), 1u);
    struct stat folder, input;
    ASSERT_EQ(stat((tmp + "/" + folders[0]).c_str(), &folder), 0);
    ASSERT_EQ(stat((tmp + "/" + folders[0] + "/input").c_str(), &input), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(input.st_mode & 07777, 0600u);
    // The rest of the image, then the end of standard input: the conversion goes on.
    EXPECT_EQ(write(fds[1], kXpm.data(), kXpm.size()), static_cast<ssize_t>(kXpm.size()));
    close(fds[1]);
    close(fds[0]);
    EXPECT_EQ(finish(tool.pid), 0) << readFile(tool.errPath);
    EXPECT_TRUE(entries(tmp).empty());
}

TEST(XpmtoolSignals, AClosedPipeEndsTheToolQuietly) {
    const std::string xpm = fixture("signals-pipe.xpm", kXpm);
    const std::string ppm = fixture("signals-pipe.ppm", largePpm());
    const std::vector<std::string> cases[] = {
        {"convert", "--to", "png", xpm, "-"},
        {"convert", "--to", "ppm", ppm, "-"},
        {"info", xpm},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(args.back());
        const std::string tmp = freshDir("signals-closed-pipe");
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        close(fds[0]);  // the reader has gone, as `| head -c 10` does
        Started tool = start(args, tmp, -1, fds[1]);
        close(fds[1]);
        ASSERT_GT(tool.pid, 0);
        EXPECT_EQ(finish(tool.pid), 128 + SIGPIPE);
        EXPECT_EQ(readFile(tool.errPath), "");
        EXPECT_TRUE(entries(tmp).empty()) << "the scratch folder is gone";
    }
}

}  // namespace
