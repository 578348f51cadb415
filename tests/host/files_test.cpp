// files_test.cpp: outputs and names as the system gives them: OUT through a symbolic
// link written to its target with the link kept, devices written in place, names that
// are not UTF-8, and a failed write told by the system's cause in every format.
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::entries;
using testsupport::fixture;
using testsupport::freshDir;
using testsupport::readFile;
using testsupport::runTool;
using testsupport::scratchPath;
using testsupport::ToolRun;

const std::string &kXpm = testsupport::kRedBlueXpm;
const std::string &kPpm = testsupport::kRedBluePpm;

mode_t modeOf(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(XpmtoolFiles, AnOutputThroughASymbolicLinkIsWrittenToItsTargetAndTheLinkStays) {
    const std::string in = fixture("links-in.xpm", kXpm);
    mode_t mask = umask(0);
    umask(mask);
    struct Case {
        const char *name;
        std::string link;    // the link's content, "%d" the case's folder
        std::string target;  // the file that gets the image ("" when the link's target fails)
        mode_t before;       // the target's mode beforehand, 0 when it does not exist
        mode_t after;        // and afterwards
    };
    const Case cases[] = {
        {"to_a_file_elsewhere", "%d/real/out.ppm", "%d/real/out.ppm", 0640, 0640},
        {"relative", "real/out.ppm", "%d/real/out.ppm", 0600, 0600},
        {"through_two_links", "second.ppm", "%d/real/out.ppm", 0604, 0604},
        {"dangling", "real/new.ppm", "%d/real/new.ppm", 0, 0666 & ~mask},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = freshDir(std::string("links-") + c.name);
        auto at = [&](std::string s) {
            if (s.rfind("%d", 0) == 0) s.replace(0, 2, dir);
            return s;
        };
        fs::create_directories(dir + "/real");
        fs::create_symlink("real/out.ppm", dir + "/second.ppm");
        if (c.before != 0) {
            testsupport::writeFile(at(c.target), "old");
            ASSERT_EQ(chmod(at(c.target).c_str(), c.before), 0);
        }
        const std::string link = dir + "/link.ppm";
        fs::create_symlink(at(c.link), link);
        ToolRun run = runTool({"convert", in, link});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
        EXPECT_EQ(fs::read_symlink(link).string(), at(c.link));
        EXPECT_EQ(readFile(at(c.target)), kPpm);
        EXPECT_EQ(modeOf(at(c.target)), c.after);
        EXPECT_EQ(entries(dir), (std::vector<std::string>{"link.ppm", "real", "second.ppm"}));
        EXPECT_EQ(entries(dir + "/real").size(), 1u) << "no temporary file is left beside the target";
    }
}

TEST(XpmtoolFiles, NamesThatAreNotUtf8WorkAndArePrintedAsGiven) {
    const std::string dir = freshDir("bytes");
    const std::string xpm = dir + "/caf\xE9.xpm";  // Latin-1
    testsupport::writeFile(xpm, kXpm);
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {xpm, dir + "/out-\xFF\xFE.ppm"},                                 // a loaded XPM file
        {dir + "/out-\xFF\xFE.ppm", dir + "/\x80\xC3\xA9-\xE2\x82.xpm"},  // a saved one, valid and invalid bytes mixed
        {dir + "/\x80\xC3\xA9-\xE2\x82.xpm", dir + "/back-\xE9.ppm"},
    };
    for (const Case &c : cases) {
        ToolRun run = runTool({"convert", c.in, c.out});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(readFile(dir + "/back-\xE9.ppm"), kPpm);
    ToolRun info = runTool({"info", xpm});
    EXPECT_EQ(info.exitStatus, 0);
    EXPECT_EQ(testsupport::infoHeaders(info.out), xpm + ": XPM, 3 x 2, 8 bits per pixel, 8 bytes\n");
    const std::string missing = dir + "/missing-\xE9.xpm";
    ToolRun failed = runTool({"convert", missing, dir + "/x.png"});
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.err, missing + ": cannot open: No such file or directory\n");
}

// Runs the tool with a file size limit of 512 bytes (room for the messages) and SIGXFSZ
// ignored, so that a write into a regular file beyond that fails with EFBIG, as on a
// disk that is full.
ToolRun runWithoutRoomToWrite(const std::vector<std::string> &args) {
    std::vector<std::string> shell{"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", testsupport::toolPath()};
    shell.insert(shell.end(), args.begin(), args.end());
    return testsupport::runProgram("/bin/sh", shell);
}

// 40 x 40 pixels of 200 colors in no pattern: more than 512 bytes in every format.
std::string noisyPpm() {
    std::string ppm = "P6\n40 40\n255\n";
    uint32_t seed = 1;
    for (int i = 0; i < 40 * 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int c = static_cast<int>((seed >> 16) % 200);
        ppm += {char(c * 37), char(c * 11), char(255 - c)};
    }
    return ppm;
}

TEST(XpmtoolFiles, AFailedWriteIsOneSentenceWithTheSystemsCauseInEveryFormat) {
    const std::string in = fixture("full-in.ppm", noisyPpm());
    for (const char *ext : {"xpm", "png", "ppm", "pgm", "pam"}) {
        SCOPED_TRACE(ext);
        const std::string dir = freshDir(std::string("full-") + ext);
        // A regular file on a disk without room: OUT stays as it was.
        const std::string out = dir + "/out." + ext;
        testsupport::writeFile(out, "precious");
        ToolRun run = runWithoutRoomToWrite({"convert", in, out});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "cannot write " + out + ": File too large\n");
        EXPECT_EQ(readFile(out), "precious");
        EXPECT_EQ(entries(dir).size(), 1u) << "no temporary file is left";
        // A device through a link: written in place, never replaced, its mode not copied.
        const std::string full = dir + "/full." + ext;
        fs::create_symlink("/dev/full", full);
        run = runTool({"convert", in, full});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "cannot write " + full + ": No space left on device\n");
        EXPECT_TRUE(fs::is_symlink(full));
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
        const std::string null = dir + "/null." + ext;
        fs::create_symlink("/dev/null", null);
        run = runTool({"convert", in, null});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(null));
        EXPECT_EQ(entries(dir).size(), 3u) << "nothing but OUT and the two links";
    }
}

// Outputs that are no regular file, or no file at all, each as the system names it.
TEST(XpmtoolFiles, OutputsThatAreNotRegularFiles) {
    const std::string in = fixture("odd-out.xpm", kXpm);
    const std::string dir = freshDir("odd-out");

    // A link to /dev/stdout while standard output is a pipe: /dev/stdout names the pipe
    // through /proc, where no path leads; it is opened by its own name.
    fs::create_symlink("/dev/stdout", dir + "/stdout.ppm");
    ToolRun piped = testsupport::runProgram(
        "/bin/sh", {"-c", "\"$0\" \"$@\" | cat", testsupport::toolPath(), "convert", in, dir + "/stdout.ppm"});
    EXPECT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out, kPpm);

    // A loop of links is named as one.
    fs::create_symlink("loop-b.ppm", dir + "/loop-a.ppm");
    fs::create_symlink("loop-a.ppm", dir + "/loop-b.ppm");
    ToolRun loop = runTool({"convert", in, dir + "/loop-a.ppm"});
    EXPECT_EQ(loop.exitStatus, 1);
    EXPECT_EQ(loop.err, "cannot create " + dir + "/loop-a.ppm: Too many levels of symbolic links\n");

    // A folder is refused before the input is read (the input's fault would come first).
    fs::create_directory(dir + "/folder.ppm");
    ToolRun folder = runTool({"convert", fixture("odd-out-garbage.xpm", "not an image"), dir + "/folder.ppm"});
    EXPECT_EQ(folder.exitStatus, 1);
    EXPECT_EQ(folder.err, "cannot create " + dir + "/folder.ppm: Is a directory\n");

    // A named pipe is written in place: its reader gets the image, and it stays a pipe.
    const std::string fifo = dir + "/fifo.ppm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(fifo); });
    ToolRun toFifo = runTool({"convert", in, fifo});
    reader.join();
    EXPECT_EQ(toFifo.exitStatus, 0) << toFifo.err;
    EXPECT_EQ(received, kPpm);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(dir),
              (std::vector<std::string>{"fifo.ppm", "folder.ppm", "loop-a.ppm", "loop-b.ppm", "stdout.ppm"}));
}

// Names up to the system's longest (255 bytes) work: the temporary file's name beside
// them is cut, and an XPM file made of another format gets the array name its own name
// gives (one made of an XPM file keeps that file's).
TEST(XpmtoolFiles, NamesUpToTheLongestTheSystemTakes) {
    const std::string in = fixture("long-in.ppm", kPpm);
    const std::string dir = freshDir("long-names");
    for (std::size_t length = 249; length <= 255; ++length) {
        SCOPED_TRACE(length);
        const std::string dotted = "tree." + std::string(length - 9, 'x') + ".xpm";
        const std::string plain = std::string(length - 4, 'y') + ".xpm";
        ToolRun run = runTool({"convert", in, dir + "/" + dotted});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(readFile(dir + "/" + dotted).find("static char *tree[] = {"), std::string::npos);
        run = runTool({"convert", in, dir + "/" + plain});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(readFile(dir + "/" + plain).find("static char *" + std::string(39, 'y') + "[] = {"),
                  std::string::npos);
        const std::string ppm = std::string(length - 4, 'z') + ".ppm";
        run = runTool({"convert", dir + "/" + plain, dir + "/" + ppm});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(readFile(dir + "/" + ppm), kPpm);
        for (const std::string &name : {dotted, plain, ppm}) fs::remove(dir + "/" + name);
        EXPECT_TRUE(entries(dir).empty()) << "no temporary file is left";
    }
}

// A conversion between named files needs no temporary folder: a TMPDIR where none can
// be made is no matter.
TEST(XpmtoolFiles, AConversionBetweenNamedFilesMakesNoTemporaryFolder) {
    const std::string in = fixture("no-tmp.xpm", kXpm);
    for (const char *ext : {"ppm", "png", "xpm"}) {
        SCOPED_TRACE(ext);
        const std::string out = scratchPath(std::string("no-tmp-out.") + ext);
        ToolRun run = runTool({"convert", in, out}, testsupport::RunSetup{"", "", {"TMPDIR=/nonexistent"}});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
