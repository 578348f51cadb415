// signals_test.cpp: the signals that end the tool while it holds its temporary files
// (one file, standard input, standard output, a batch, info -): nothing is left, OUT is
// as it was, no worker goes on, the tool dies by the signal (a shell loop stops); signals
// ignored at the start, a file-size limit, a killed parent; a closed pipe ends the tool
// quietly; the scratch folder and its copy of standard input are private.
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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

// The signals that end the tool by default, and so through its handler: it removes
// what it made and ends by the signal itself.
const std::vector<int> kEndingSignals = {SIGHUP,  SIGINT,  SIGQUIT, SIGALRM,   SIGTERM, SIGPIPE, SIGUSR1,
                                         SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR};

// How a tool is started beyond its arguments.
struct Launch {
    explicit Launch(std::string tmp) : tmpdir(std::move(tmp)) {}
    std::string tmpdir;        // its TMPDIR
    int stdinFd = -1;          // its standard input (-1: /dev/null)
    int stdoutFd = -1;         // its standard output (-1: /dev/null)
    std::vector<int> ignored;  // signals ignored when it starts, as nohup or a shell leaves them
    long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes (-1: none)
    bool ownGroup = false;     // in a process group of its own, as a shell's job
    std::string program;       // another program than xpmtool (a shell), with args as its arguments
};

// A running process, every signal at its default but those ignored, none blocked, no
// core dumps (SIGQUIT, SIGXCPU and SIGXFSZ would make them).
struct Started {
    pid_t pid = -1;
    std::string errPath;
};

Started start(const std::vector<std::string> &args, const Launch &launch) {
    static int runs = 0;
    Started s;
    s.errPath = scratchPath("signals-" + std::to_string(++runs) + ".err");
    std::vector<std::string> store{launch.program.empty() ? testsupport::toolPath() : launch.program};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore{"TMPDIR=" + launch.tmpdir, std::string("XPMTOOL=") + testsupport::toolPath()};
    for (char **e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) envStore.emplace_back(*e);
    std::vector<char *> envp;
    for (std::string &e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int errFd = open(s.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nullIn = open("/dev/null", O_RDONLY | O_CLOEXEC), nullOut = open("/dev/null", O_WRONLY | O_CLOEXEC);

    // Between fork and exec only calls that are safe in a child of a threaded process.
    s.pid = fork();
    if (s.pid == 0) {
        dup2(launch.stdinFd >= 0 ? launch.stdinFd : nullIn, 0);
        dup2(launch.stdoutFd >= 0 ? launch.stdoutFd : nullOut, 1);
        dup2(errFd, 2);
        if (launch.ownGroup) setpgid(0, 0);
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        for (int sig : launch.ignored) signal(sig, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (launch.fileSizeLimit >= 0) {
            const rlimit size{static_cast<rlim_t>(launch.fileSizeLimit), static_cast<rlim_t>(launch.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    for (int fd : {errFd, nullIn, nullOut}) close(fd);
    return s;
}

// The wait status of pid, which has 20 seconds to end (then it is killed, and that is a
// failure).
int finish(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "process " << pid << " did not end";
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

// Whether a wait status is the death by sig that a shell sees as 128 + sig.
::testing::AssertionResult diedBy(int status, int sig) {
    if (WIFSIGNALED(status) && WTERMSIG(status) == sig) return ::testing::AssertionSuccess();
    if (WIFSIGNALED(status))
        return ::testing::AssertionFailure() << "died by signal " << WTERMSIG(status) << ", not " << sig;
    return ::testing::AssertionFailure() << "exited with status " << WEXITSTATUS(status) << ", not by signal " << sig;
}

int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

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

// True when no process has f open for reading any more (no worker waits on it).
bool hasNoReader(const std::string &f) {
    int fd = open(f.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    return fd < 0;
}

TEST(XpmtoolSignals, EverySignalThatEndsTheToolLeavesNothingAndEndsItByThatSignal) {
    const std::string ppm = fixture("signals-large.ppm", largePpm());
    const std::string good = fixture("signals-good.xpm", kXpm);
    struct Case {
        const char *name;
        Where where;
        std::vector<int> signals;
    };
    // A batch ignores SIGXFSZ (a file beyond the limit fails alone), and its parent
    // SIGPIPE while its workers run (a worker's death must not end it).
    std::vector<int> batchSignals;
    for (int sig : kEndingSignals)
        if (sig != SIGXFSZ && sig != SIGPIPE) batchSignals.push_back(sig);
    const Case cases[] = {{"one_file", Where::OneFile, kEndingSignals},
                          {"batch", Where::Batch, batchSignals},
                          {"stdin", Where::StandardInput, {SIGINT, SIGTERM, SIGHUP}},
                          {"stdout", Where::StandardOutput, {SIGINT, SIGTERM, SIGHUP}},
                          {"info_stdin", Where::InfoOfStandardInput, {SIGINT, SIGTERM, SIGHUP}}};
    for (const Case &c : cases) {
        for (int sig : c.signals) {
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
            Launch launch{tmp};
            Started tool;
            std::function<bool()> holdsTemporaryFiles;
            std::vector<std::string> left{"out.png"};  // what dir holds afterwards, FIFOs aside
            switch (c.where) {
                case Where::OneFile:
                    tool = start({"convert", fifo("in.xpm"), out}, launch);
                    holdsTemporaryFiles = [&] { return tempFiles(dir, "out.png") == 1; };
                    break;
                case Where::StandardInput:
                    // Standard input from a pipe this test holds open without writing.
                    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
                    launch.stdinFd = pipeFds[0];
                    tool = start({"convert", "-", out}, launch);
                    holdsTemporaryFiles = [&] { return tempFiles(dir, "out.png") == 1 && holdsInput(tmp); };
                    break;
                case Where::StandardOutput:
                    // Standard output into a pipe this test does not read: the copy blocks.
                    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
                    launch.stdoutFd = pipeFds[1];
                    tool = start({"convert", "--to", "ppm", ppm, "-"}, launch);
                    holdsTemporaryFiles = [&] {
                        pollfd p{pipeFds[0], POLLIN, 0};
                        return poll(&p, 1, 0) == 1 && !entries(tmp).empty();
                    };
                    break;
                case Where::InfoOfStandardInput:
                    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
                    launch.stdinFd = pipeFds[0];
                    tool = start({"info", "-"}, launch);
                    holdsTemporaryFiles = [&] { return holdsInput(tmp); };
                    break;
                case Where::Batch:
                    // Two workers, each blocked on a FIFO with its output's temporary file
                    // made; a file either would convert next.
                    tool = start({"convert", "-o", dir, "--to", "png", "-j", "2", fifo("a.xpm"), fifo("b.xpm"), good,
                                  fifo("c.xpm")},
                                 launch);
                    holdsTemporaryFiles = [&] { return tempFiles(dir, "a.png") == 1 && tempFiles(dir, "b.png") == 1; };
                    break;
            }
            ASSERT_GT(tool.pid, 0);
            const bool held = waitFor(holdsTemporaryFiles);
            EXPECT_TRUE(held) << "the temporary files never appeared: " << readFile(tool.errPath);
            kill(tool.pid, sig);
            EXPECT_TRUE(diedBy(finish(tool.pid), sig));
            EXPECT_EQ(readFile(tool.errPath), "");
            for (int fd : pipeFds)
                if (fd >= 0) close(fd);

            EXPECT_TRUE(entries(tmp).empty()) << "the scratch folder is gone";
            EXPECT_EQ(readFile(out), "precious");
            // No process waits on a FIFO any more: the workers are gone with the parent.
            for (const std::string &f : fifos) {
                EXPECT_TRUE(hasNoReader(f)) << f << " still has a reader";
                fs::remove(f);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(entries(dir), left) << "nothing written, nothing left, after the signal too";
        }
    }
}

// Ctrl-C in a shell loop: the terminal sends SIGINT to the loop's process group, and
// the shell stops the loop only when its child died by the signal.
TEST(XpmtoolSignals, ACtrlCStopsAShellLoop) {
    const std::string dir = freshDir("signals-loop");
    const std::string fifo = dir + "/first.xpm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = fixture("signals-loop-good.xpm", kXpm);
    const std::string log = dir + "/log";
    const std::string out = dir + "/out.png";
    Launch launch{freshDir("signals-loop-tmp")};
    launch.program = "/bin/bash";
    launch.ownGroup = true;
    Started shell =
        start({"-c", "for f in \"$1\" \"$2\"; do \"$XPMTOOL\" convert \"$f\" \"$3\"; echo \"$f\" >> \"$4\"; done",
               "loop", fifo, good, out, log},
              launch);
    ASSERT_GT(shell.pid, 0);
    EXPECT_TRUE(waitFor([&] { return tempFiles(dir, "out.png") == 1; })) << readFile(shell.errPath);
    kill(-shell.pid, SIGINT);
    EXPECT_TRUE(diedBy(finish(shell.pid), SIGINT));
    EXPECT_FALSE(fs::exists(log)) << "the loop went on: " << readFile(log);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(hasNoReader(fifo));
}

// A signal ignored when the tool starts stays ignored (nohup's SIGHUP); SIGPIPE is
// handled even then, so that a closed pipe ends the tool quietly, by SIGPIPE.
TEST(XpmtoolSignals, ASignalIgnoredAtTheStartStaysIgnoredButSigpipe) {
    const std::string dir = freshDir("signals-nohup");
    const std::string fifo = dir + "/in.xpm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Launch launch{freshDir("signals-nohup-tmp")};
    launch.ignored = {SIGHUP};
    Started tool = start({"convert", fifo, dir + "/out.ppm"}, launch);
    ASSERT_GT(tool.pid, 0);
    ASSERT_TRUE(waitFor([&] { return tempFiles(dir, "out.ppm") == 1; }));
    kill(tool.pid, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::FILE *writer = std::fopen(fifo.c_str(), "w");
        ASSERT_NE(writer, nullptr) << "the conversion has gone";
        std::fputs(kXpm.c_str(), writer);
        std::fclose(writer);
    }
    EXPECT_EQ(exitStatus(finish(tool.pid)), 0) << readFile(tool.errPath);
    EXPECT_EQ(readFile(dir + "/out.ppm"), testsupport::kRedBluePpm);

    const std::string ppm = fixture("signals-pipe.ppm", largePpm());
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored at the start" : "SIGPIPE at its default");
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        close(fds[0]);
        Launch closed{freshDir("signals-pipe-ignored")};
        closed.stdoutFd = fds[1];
        if (ignored) closed.ignored = {SIGPIPE};
        Started piped = start({"convert", "--to", "ppm", ppm, "-"}, closed);
        close(fds[1]);
        EXPECT_TRUE(diedBy(finish(piped.pid), SIGPIPE));
        EXPECT_EQ(readFile(piped.errPath), "");
        EXPECT_TRUE(entries(closed.tmpdir).empty());
    }
}

// A file-size limit (ulimit -f) ends one conversion by SIGXFSZ, with nothing left; a
// batch takes it as the failure of that file ("File too large") and goes on.
TEST(XpmtoolSignals, AFileSizeLimitEndsOneConversionAndFailsOneFileOfABatch) {
    const std::string large = fixture("signals-fsize.ppm", largePpm());
    const std::string small = fixture("signals-fsize-small.xpm", kXpm);
    const long limit = 64 * 1024;  // below the large image's 196 KB
    {
        const std::string dir = freshDir("signals-fsize-one");
        Launch launch{freshDir("signals-fsize-tmp")};
        launch.fileSizeLimit = limit;
        Started tool = start({"convert", large, dir + "/out.ppm"}, launch);
        EXPECT_TRUE(diedBy(finish(tool.pid), SIGXFSZ));
        EXPECT_EQ(readFile(tool.errPath), "");
        EXPECT_TRUE(entries(dir).empty());
    }
    for (const char *jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const std::string dir = freshDir(std::string("signals-fsize-batch-") + jobs);
        Launch launch{freshDir("signals-fsize-tmp")};
        launch.fileSizeLimit = limit;
        Started tool = start({"convert", "-o", dir, "--to", "ppm", "-j", jobs, large, small}, launch);
        EXPECT_EQ(exitStatus(finish(tool.pid)), 1);
        EXPECT_EQ(readFile(tool.errPath),
                  "1 of 2 files failed:\n  cannot write " + dir + "/signals-fsize.ppm: File too large\n");
        EXPECT_EQ(entries(dir), std::vector<std::string>{"signals-fsize-small.ppm"});
    }
}

// Each conversion of a batch frees what it registered: the 17th file's temporary file,
// beyond the registry's 16 places, is removed too.
TEST(XpmtoolSignals, ASignalDuringTheSeventeenthFileOfABatchLeavesNothing) {
    const std::string dir = freshDir("signals-seventeen");
    const std::string in = freshDir("signals-seventeen-in");
    std::vector<std::string> args{"convert", "-o", dir, "--to", "ppm"};
    for (int i = 0; i < 16; ++i) args.push_back(fixture("signals-seventeen-in/f" + std::to_string(i) + ".xpm", kXpm));
    const std::string fifo = in + "/last.xpm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    args.push_back(fifo);
    Started tool = start(args, Launch{freshDir("signals-seventeen-tmp")});
    ASSERT_TRUE(waitFor([&] { return tempFiles(dir, "last.ppm") == 1; })) << readFile(tool.errPath);
    kill(tool.pid, SIGTERM);
    EXPECT_TRUE(diedBy(finish(tool.pid), SIGTERM));
    EXPECT_EQ(tempFiles(dir, "last.ppm"), 0);
    EXPECT_EQ(entries(dir).size(), 16u);
}

// The workers of a batch hear of their parent's end, however it ends: a parent killed
// outright leaves no worker behind, nor a temporary file.
TEST(XpmtoolSignals, TheWorkersEndWithTheirParent) {
    const std::string dir = freshDir("signals-orphans");
    const std::string a = dir + "/a.xpm", b = dir + "/b.xpm";
    ASSERT_EQ(mkfifo(a.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(b.c_str(), 0600), 0);
    Started tool =
        start({"convert", "-o", dir, "--to", "png", "-j", "2", a, b}, Launch{freshDir("signals-orphans-tmp")});
    ASSERT_TRUE(waitFor([&] { return tempFiles(dir, "a.png") == 1 && tempFiles(dir, "b.png") == 1; }));
    kill(tool.pid, SIGKILL);
    finish(tool.pid);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = tempFiles(dir, "a.png") == 0 && tempFiles(dir, "b.png") == 0 && hasNoReader(a) && hasNoReader(b);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "within 5 seconds";
}

// A worker stops on its parent's SIGTERM even when the tool started with SIGTERM ignored;
// else the parent, which waits for its workers, would wait for ever.
TEST(XpmtoolSignals, WorkersStopOnTheirParentsSignalThoughTheToolStartedWithSigtermIgnored) {
    const std::string dir = freshDir("signals-ignored-term");
    const std::string a = dir + "/a.xpm", b = dir + "/b.xpm";
    ASSERT_EQ(mkfifo(a.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(b.c_str(), 0600), 0);
    Launch launch{freshDir("signals-ignored-term-tmp")};
    launch.ignored = {SIGTERM};
    Started tool = start({"convert", "-o", dir, "--to", "png", "-j", "2", a, b}, launch);
    ASSERT_TRUE(waitFor([&] { return tempFiles(dir, "a.png") == 1 && tempFiles(dir, "b.png") == 1; }));
    kill(tool.pid, SIGINT);
    EXPECT_TRUE(diedBy(finish(tool.pid), SIGINT));
    EXPECT_TRUE(hasNoReader(a) && hasNoReader(b));
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.xpm", "b.xpm"}));
}

TEST(XpmtoolSignals, TheScratchFolderAndItsCopyOfStandardInputArePrivate) {
    const std::string tmp = freshDir("signals-private");
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    Launch launch{tmp};
    launch.stdinFd = fds[0];
    Started tool = start({"convert", "-", scratchPath("private.png")}, launch);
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
    EXPECT_EQ(exitStatus(finish(tool.pid)), 0) << readFile(tool.errPath);
    EXPECT_TRUE(entries(tmp).empty());
}

// An empty TMPDIR means the default, /tmp, as an unset one does: the copy of standard
// input that the tool holds open is made there.
TEST(XpmtoolSignals, AnEmptyTmpdirMeansTmp) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    Launch launch{""};
    launch.stdinFd = fds[0];
    const std::string out = scratchPath("empty-tmpdir.ppm");
    Started tool = start({"convert", "-", out}, launch);
    ASSERT_GT(tool.pid, 0);
    std::string copy;
    EXPECT_TRUE(waitFor([&] {
        const std::string fdDir = "/proc/" + std::to_string(tool.pid) + "/fd";
        std::error_code ec;
        for (const auto &fd : fs::directory_iterator(fdDir, ec)) {
            const std::string target = fs::read_symlink(fd.path(), ec).string();
            if (!ec && target.ends_with("/input")) copy = target;
        }
        return !copy.empty();
    }));
    EXPECT_TRUE(copy.starts_with("/tmp/xpmtool-")) << copy;
    EXPECT_EQ(write(fds[1], kXpm.data(), kXpm.size()), static_cast<ssize_t>(kXpm.size()));
    close(fds[1]);
    close(fds[0]);
    EXPECT_EQ(exitStatus(finish(tool.pid)), 0) << readFile(tool.errPath);
    EXPECT_EQ(readFile(out), testsupport::kRedBluePpm);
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
        Launch launch{tmp};
        launch.stdoutFd = fds[1];
        Started tool = start(args, launch);
        close(fds[1]);
        ASSERT_GT(tool.pid, 0);
        EXPECT_TRUE(diedBy(finish(tool.pid), SIGPIPE));
        EXPECT_EQ(readFile(tool.errPath), "");
        EXPECT_TRUE(entries(tmp).empty()) << "the scratch folder is gone";
    }
}

}  // namespace
