// streams_test.cpp: an input's content, not its name, says what it is; "-" reads
// standard input and writes standard output through a private temporary folder that is
// gone afterwards, after a failure too; a failed conversion leaves an existing OUT as it was.
#include "host/fd_io.h"
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <X11/xpm.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::fixture;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::runTool;
using testsupport::RunSetup;
using testsupport::scratchPath;
using testsupport::ToolRun;
using testsupport::toolPath;

// 3 x 2, red and blue, as XPM, as PPM and (built by the test) as PNG.
const std::string &kXpm = testsupport::kRedBlueXpm;
const std::string kRed("\xFF\0\0", 3), kBlue("\0\0\xFF", 3);
const std::string &kPpm = testsupport::kRedBluePpm;
const std::string kUnknown = ": unknown image format; xpmtool reads XPM, PNG and binary PNM (P5, P6, P7) files\n";

std::string pngBytes() {
    testsupport::Rgba image;
    image.width = 3;
    image.height = 2;
    for (const std::string *c : {&kRed, &kBlue, &kRed, &kBlue, &kRed, &kBlue})
        image.pixels.insert(image.pixels.end(), {uint8_t((*c)[0]), uint8_t((*c)[1]), uint8_t((*c)[2]), 255});
    std::string path = scratchPath("streams-source.png");
    testsupport::writeTestPng(path, image, false);
    return readFile(path);
}

TEST(XpmtoolFormats, TheContentDecidesWhatAnInputIs) {
    const std::string png = pngBytes();
    struct Case {
        const char *name;  // the input's file name
        std::string bytes;
        std::string err;  // "" when it converts; else behind the input's name
    };
    const Case cases[] = {
        {"pnm_named.png", kPpm, ""},
        {"xpm_named.png", kXpm, ""},
        {"png_named.xpm", png, ""},
        {"png_named.ppm", png, ""},
        {"xpm_without_extension", kXpm, ""},
        {"pam_named.xpm", "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nENDHDR\n" + kPpm.substr(11), ""},
        {"gif_named.xpm", "GIF89a\x03\0\x02\0", kUnknown},
        {"text_named.ppm", "P6 is for picture\n", ": not a PNM file, or its header is damaged\n"},
        {"plain_ppm_named.png", "P3\n3 2\n255\n", ": unsupported PNM file: only P5, P6 and P7 are read\n"},
        {"png_signature_cut.png", png.substr(0, 5), kUnknown},
        {"empty.png", "",
         ": unknown image format (an empty file); xpmtool reads XPM, PNG and binary PNM (P5, "
         "P6, P7) files\n"},
        {"xpm_comment_only.xpm", "/* XPM */\n", ":2:1: the file ends before its values string is complete\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = fixture(std::string("content-") + c.name, c.bytes);
        std::string out = scratchPath(std::string("content-") + c.name + "-out.ppm");
        testsupport::writeFile(out, "precious");
        ToolRun run = runTool({"convert", in, out});
        if (c.err.empty()) {
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(readFile(out), kPpm);
        } else {
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(run.err, in + c.err);
            EXPECT_EQ(readFile(out), "precious") << "a failed conversion leaves OUT as it was";
        }
    }
}

// A fresh, empty folder to be the tool's TMPDIR.
std::string freshTmp(const std::string &name) {
    std::string dir = scratchPath("tmp-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

bool isEmptyDir(const std::string &dir) { return fs::is_directory(dir) && fs::is_empty(dir); }

TEST(XpmtoolStreams, StandardInputAndOutputLeaveNoTemporaryFileBehind) {
    const std::string xpm = fixture("streams.xpm", kXpm);
    const std::string png = fixture("streams.png", pngBytes());
    const std::string ppm = fixture("streams.ppm", kPpm);
    const std::string corrupt = fixture("streams-corrupt.xpm", "/* XPM */\n\"2 2 1 1\",\n\". c red\",\n\"..\"\n");
    const std::string garbage = fixture("streams-garbage", "not an image at all");
    // What the tool writes into named files, to compare standard output with.
    const std::string pngOut = scratchPath("streams-ref.png");
    ASSERT_EQ(runTool({"convert", xpm, pngOut}).exitStatus, 0);
    const std::string pngRef = readFile(pngOut);
    struct Case {
        const char *name;
        std::vector<std::string> args;  // OUT "%o" is a fresh file in the scratch folder
        std::string stdinFrom;
        int exitStatus;
        std::string out;  // what standard output, or else %o, holds
        std::string err;
        std::string stdoutTo = "";  // a file to be standard output instead of the capture
    };
    const Case cases[] = {
        {"stdin_xpm_to_ppm", {"convert", "-", "%o.ppm"}, xpm, 0, kPpm, ""},
        {"stdin_png_to_ppm", {"convert", "-", "%o.ppm"}, png, 0, kPpm, ""},
        {"xpm_to_stdout_png", {"convert", "--to", "png", xpm, "-"}, "", 0, pngRef, ""},
        {"stdin_to_stdout", {"convert", "--to", "ppm", "-", "-"}, png, 0, kPpm, ""},
        {"stdin_corrupt",
         {"convert", "-", "%o.png"},
         corrupt,
         1,
         "",
         "standard input:5:1: the file ends after 1 of 2 rows\n"},
        {"stdin_unknown", {"convert", "--to", "png", "-", "-"}, garbage, 1, "", "standard input" + kUnknown},
        {"stdin_empty",
         {"convert", "-", "%o.png"},
         "/dev/null",
         1,
         "",
         "standard input: unknown image format (an empty file); xpmtool reads XPM, PNG and binary PNM (P5, "
         "P6, P7) files\n"},
        // A read that fails is told apart from the end of the input.
        {"stdin_directory", {"convert", "-", "%o.ppm"}, "/", 1, "", "standard input: cannot read: Is a directory\n"},
        {"missing_to_stdout",
         {"convert", "--to", "png", scratchPath("missing.xpm"), "-"},
         "",
         1,
         "",
         scratchPath("missing.xpm") + ": cannot open: No such file or directory\n"},
        {"stdout_full",
         {"convert", "--to", "png", xpm, "-"},
         "",
         1,
         "",
         "cannot write standard output: No space left on device\n",
         "/dev/full"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string tmp = freshTmp(c.name);
        std::string outFile;
        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (a.rfind("%o", 0) == 0) a = outFile = scratchPath(std::string("streams-") + c.name) + a.substr(2);
            args.push_back(a);
        }
        RunSetup setup{c.stdinFrom, c.stdoutTo, {"TMPDIR=" + tmp}};
        ToolRun run = runTool(args, setup);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.err, c.err);
        if (!outFile.empty()) {
            EXPECT_EQ(fs::exists(outFile) ? readFile(outFile) : "", c.out);
        } else if (c.stdoutTo.empty()) {
            EXPECT_EQ(run.out, c.out) << "standard output gets the whole image, or nothing";
        }
        EXPECT_TRUE(isEmptyDir(tmp)) << "the temporary folder is gone";
    }

    ToolRun noTmp = runTool({"convert", "-", scratchPath("streams-notmp.png")},
                            RunSetup{xpm, "", {"TMPDIR=" + scratchPath("no-such-tmp")}});
    EXPECT_EQ(noTmp.exitStatus, 1);
    EXPECT_EQ(noTmp.err,
              "cannot make a temporary folder in " + scratchPath("no-such-tmp") + ": No such file or directory\n");
}

// What a command prints on standard output must reach it: a write error there is one
// sentence and status 1, for info as for the summary of a batch.
TEST(XpmtoolStreams, AWriteErrorOnStandardOutputIsOneSentenceAndStatusOne) {
    const std::string xpm = fixture("stdout-check.xpm", kXpm);
    const std::vector<std::string> cases[] = {
        {"info", xpm},
        {"info", "--json", xpm},
        {"convert", "--to", "ppm", xpm, "-"},
        {"convert", "-o", scratchPath("stdout-check-batch"), "--to", "ppm", xpm},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(args[1]);
        ToolRun run = runTool(args, RunSetup{"", "/dev/full", {}});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "cannot write standard output: No space left on device\n");
    }
}

// A standard output closed before the tool starts is no error for a command that prints
// nothing on it; one that prints there fails.
TEST(XpmtoolStreams, AStandardOutputClosedFromTheStartFailsOnlyWhatPrintsOnIt) {
    const std::string xpm = fixture("stdout-closed.xpm", kXpm);
    const std::string ppm = scratchPath("stdout-closed.ppm");
    auto closedRun = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" >&-", toolPath()});
        return runProgram("/bin/sh", args);
    };
    ToolRun quiet = closedRun({"convert", xpm, ppm});
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(readFile(ppm), kPpm);
    ToolRun info = closedRun({"info", xpm});
    EXPECT_EQ(info.exitStatus, 1);
    EXPECT_EQ(info.err, "cannot write standard output: Bad file descriptor\n");
}

TEST(XpmtoolStreams, AFailedWriteIntoThePrivateFolderNamesThatFolder) {
    // A limit on file sizes stands in for a full TMPDIR: the image for standard output
    // (40 x 40 pixels, 4,815 bytes as PPM) is refused in the private folder, before
    // standard output gets a byte; the sentence names the file that was refused.
    std::string pixels;
    for (int i = 0; i < 40 * 40; ++i) pixels += kRed;
    const std::string ppm = fixture("tmpdir-limited.ppm", "P6\n40 40\n255\n" + pixels);
    const std::string tmp = freshTmp("limited");
    ToolRun run = testsupport::runProgram("/bin/sh",
                                          {"-c", "trap '' XFSZ; exec prlimit --fsize=1000 \"$0\" \"$@\"",
                                           testsupport::toolPath(), "convert", "--to", "ppm", ppm, "-"},
                                          RunSetup{"", "", {"TMPDIR=" + tmp}});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("cannot write " + tmp + "/xpmtool-")) << run.err;
    EXPECT_TRUE(run.err.ends_with("/image (the image for standard output): File too large\n")) << run.err;
    EXPECT_TRUE(isEmptyDir(tmp));
}

// A pipe given by name, as a shell's <(...) gives one: /dev/fd/N, read once.
TEST(XpmtoolStreams, APipeGivenByNameIsCopiedAsStandardInputIs) {
    struct Case {
        const char *name;
        std::vector<std::string> args;  // "%p" is the pipe's name, "%o" a fresh output
        std::string bytes;
        std::string out;  // standard output, or else what %o holds
    };
    const std::string ppm = "%o.ppm";
    const Case cases[] = {
        {"xpm", {"convert", "%p", ppm}, kXpm, kPpm},
        {"ppm", {"convert", "%p", ppm}, kPpm, kPpm},
        {"info", {"info", "--json", "%p"}, kXpm, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        close(fds[1]);
        const std::string pipeName = "/dev/fd/" + std::to_string(fds[0]);
        std::string outFile;
        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (a == "%p") a = pipeName;
            if (a.rfind("%o", 0) == 0) a = outFile = scratchPath(std::string("named-pipe-") + c.name) + a.substr(2);
            args.push_back(a);
        }
        std::string tmp = freshTmp(std::string("named-pipe-") + c.name);
        ToolRun run = runTool(args, RunSetup{"", "", {"TMPDIR=" + tmp}});
        close(fds[0]);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        if (outFile.empty()) {
            EXPECT_EQ(run.out.substr(0, run.out.find(",\"colors\"")),
                      "{\"file\":\"" + pipeName + "\",\"format\":\"XPM\",\"width\":3,\"height\":2,\"bitsPerPixel\":8");
        } else {
            EXPECT_EQ(readFile(outFile), c.out);
        }
        EXPECT_TRUE(isEmptyDir(tmp)) << "the temporary folder is gone";
    }
}

TEST(XpmtoolStreams, AnXpmImageOnStandardOutputIsTheSameWhereverTheTemporaryFolderIs) {
    const std::string ppm = fixture("stdout-xpm.ppm", kPpm);
    std::string first;
    for (const char *name : {"a", "b"}) {
        SCOPED_TRACE(name);
        std::string tmp = freshTmp(std::string("xpm-") + name);
        ToolRun run = runTool({"convert", "--to", "xpm", ppm, "-"}, RunSetup{"", "", {"TMPDIR=" + tmp}});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("static char *image[] = {\n"), std::string::npos) << run.out;
        EXPECT_TRUE(isEmptyDir(tmp));
        if (first.empty()) first = run.out;
        EXPECT_EQ(run.out, first);
    }
    // It is a whole XPM file: libXpm reads it, and the tool reads it back from standard input.
    std::string xpm = fixture("stdout-image.xpm", first);
    XpmImage image;
    ASSERT_EQ(XpmReadFileToXpmImage(const_cast<char *>(xpm.c_str()), &image, nullptr), XpmSuccess);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.ncolors, 2u);
    XpmFreeXpmImage(&image);
    ToolRun back = runTool({"convert", "--to", "ppm", "-", "-"}, RunSetup{xpm, "", {"TMPDIR=" + freshTmp("xpm-c")}});
    EXPECT_EQ(back.exitStatus, 0) << back.err;
    EXPECT_EQ(back.out, kPpm);
}

}  // namespace

namespace {

// The pipe whose far end the signal handler serves: it puts a byte into an empty pipe,
// or drains a full one, so the call it interrupted can go on only by being retried.
int g_pipe[2] = {-1, -1};
bool g_drain = false;

void serveThePipe(int) {
    const int saved = errno;
    char buffer[4096];
    if (g_drain) {
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
    } else {
        (void)!::write(g_pipe[1], "x", 1);
    }
    errno = saved;
}

// Waits until the thread is blocked in that system call, then interrupts it.
void interruptIn(pthread_t thread, pid_t tid, long call) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    for (;;) {
        std::ifstream in(path);
        long number = -1;
        if (in >> number && number == call) break;
        std::this_thread::yield();
    }
    pthread_kill(thread, SIGUSR1);
}

}  // namespace

// A read or a write interrupted by a signal (without SA_RESTART) is retried; a read
// that ends early at the end of the file leaves errno 0, one that fails its cause.
TEST(XpmtoolStreams, ReadsAndWritesGoOnAfterASignalAndTellEndOfFileFromAnError) {
    struct sigaction action {
    }, before{};
    action.sa_handler = serveThePipe;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    ASSERT_EQ(::pipe(g_pipe), 0);
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    const pthread_t self = pthread_self();

    g_drain = false;
    std::thread reader(interruptIn, self, tid, long{SYS_read});
    char got = 0;
    EXPECT_EQ(xpmtool::readSome(g_pipe[0], &got, 1), 1);
    reader.join();
    EXPECT_EQ(got, 'x');

    // A full pipe: the write waits for room, which the handler makes.
    ASSERT_EQ(::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(::fcntl(g_pipe[0], F_SETFL, O_NONBLOCK), 0);
    const std::string block(4096, 'y');
    while (::write(g_pipe[1], block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(::fcntl(g_pipe[1], F_SETFL, 0), 0);
    g_drain = true;
    std::thread writer(interruptIn, self, tid, long{SYS_write});
    EXPECT_TRUE(xpmtool::writeAll(g_pipe[1], "z", 1));
    writer.join();
    ASSERT_EQ(sigaction(SIGUSR1, &before, nullptr), 0);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);

    // Two bytes of the four asked for, then the end of the file.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_TRUE(xpmtool::writeAll(ends[1], "ab", 2));
    ::close(ends[1]);
    char four[4];
    errno = EIO;
    EXPECT_FALSE(xpmtool::readExactly(ends[0], four, sizeof four));
    EXPECT_EQ(errno, 0) << "the end of the file is no error";
    ::close(ends[0]);
    const int dir = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    EXPECT_FALSE(xpmtool::readExactly(dir, four, sizeof four));
    EXPECT_EQ(errno, EISDIR);
    ::close(dir);
}
