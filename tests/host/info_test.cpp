// info_test.cpp: xpmtool info end to end: the report line of each file, the messages
// for files that are not XPM or cannot be opened, and the exit status.
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using testsupport::fixture;
using testsupport::runTool;

struct InfoCase {
    const char *name;
    const char *bytes;
    const char *line;  // what follows "<path>: "
};

// The header alone decides the report, so one-line bodies are enough.
const InfoCase kInfoCases[] = {
    {"palette.xpm", "/* XPM */\nstatic char *p[] = {\n\"16 16 2 1\",\n", "XPM, 16 x 16, 8 bits per pixel, 256 bytes"},
    {"direct16.xpm", "/* XPM */\n\"3 2 300 2\"", "XPM, 3 x 2, 16 bits per pixel, 16 bytes"},
    {"direct24.xpm", "/*XPM*/\"5 3 65536 2\"", "XPM, 5 x 3, 24 bits per pixel, 48 bytes"},
    {"direct32.xpm", "/* xpm */ \"1 1 4294967295 2\"", "XPM, 1 x 1, 32 bits per pixel, 4 bytes"},
    {"empty.xpm", "/* XPM */\"0 0 2 1\"", "XPM, 0 x 0, 8 bits per pixel, 0 bytes"},
    {"notes.txt", "just some notes\n", "not an XPM file"},
    {"xpm2.xpm", "! XPM2\n16 16 2 1\n", "not an XPM file"},
    {"nocolors.xpm", "/* XPM */\"16 16\"", "not an XPM file"},
    {"zero.xpm", "", "not an XPM file"},
};

TEST(XpmtoolInfo, ReportsEveryFileOnItsOwnLine) {
    std::vector<std::string> args{"info"};
    std::string expected;
    for (const InfoCase &c : kInfoCases) {
        std::string path = fixture(c.name, c.bytes);
        args.push_back(path);
        expected += path + ": " + c.line + "\n";
    }
    testsupport::ToolRun run = runTool(args);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 1);
}

TEST(XpmtoolInfo, ExitsZeroWhenEveryFileIsXpm) {
    std::string sample = std::string(XPMFILTER_SOURCE_DIR) + "/samples/sunrise.xpm";
    std::string other = fixture("other.xpm", "/* XPM */\n\"3 2 300 2\"");
    testsupport::ToolRun run = runTool({"info", sample, other});
    EXPECT_EQ(run.out, sample + ": XPM, 16 x 16, 8 bits per pixel, 256 bytes\n" + other +
                           ": XPM, 3 x 2, 16 bits per pixel, 16 bytes\n");
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(XpmtoolInfo, NamesTheCauseWhenAFileCannotBeOpened) {
    std::string good = fixture("good.xpm", "/* XPM */\"2 2 1 1\"");
    std::string missing = testsupport::scratchPath("missing.xpm");
    testsupport::ToolRun run = runTool({"info", missing, testsupport::scratchDir(), good});
    EXPECT_EQ(run.err, missing + ": cannot open: No such file or directory\n" +
                           testsupport::scratchDir() + ": cannot open: Is a directory\n");
    // The files after a failure are still reported.
    EXPECT_EQ(run.out, good + ": XPM, 2 x 2, 8 bits per pixel, 8 bytes\n");
    EXPECT_EQ(run.exitStatus, 1);
}

TEST(XpmtoolInfo, UsageErrorsExitTwoAndHelpExitsZero) {
    for (auto args : {std::vector<std::string>{}, {"info"}, {"frobnicate", "a.xpm"}, {"--bogus", "info", "a.xpm"}}) {
        testsupport::ToolRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, 2) << (args.empty() ? "(no arguments)" : args[0]);
        EXPECT_NE(run.err, "");
    }
    for (auto args : {std::vector<std::string>{"--help"}, {"info", "--help"}}) {
        testsupport::ToolRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_NE(run.out.find("Usage:"), std::string::npos) << run.out;
    }
}

TEST(XpmtoolInfo, AFilterThatCannotBeLoadedIsAnError) {
    std::string good = fixture("good2.xpm", "/* XPM */\"2 2 1 1\"");
    std::string notLib = fixture("notalib.so", "not a library");
    testsupport::ToolRun run = runTool({"--filter", notLib, "info", good});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("cannot load the filter " + notLib), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(XpmtoolInfo, FilterOptionPicksTheLibrary) {
    std::string good = fixture("good3.xpm", "/* XPM */\"2 2 1 1\"");
    testsupport::ToolRun run = runTool({"--filter", XPMFILTER_LIBRARY_PATH, "info", good});
    EXPECT_EQ(run.out, good + ": XPM, 2 x 2, 8 bits per pixel, 8 bytes\n");
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(XpmtoolInfo, NamesReachTheKernelAsUtf16) {
    // Two-, three- and four-byte UTF-8 (a surrogate pair in UTF-16).
    std::string named = fixture("b\xC3\xBCld-\xE2\x82\xAC-\xF0\x9F\x8E\xA8.xpm", "/* XPM */\"3 3 1 1\"");
    std::string invalid = fixture("bad-\xFF.xpm", "/* XPM */\"3 3 1 1\"");
    testsupport::ToolRun run = runTool({"info", named, invalid});
    EXPECT_EQ(run.out, named + ": XPM, 3 x 3, 8 bits per pixel, 12 bytes\n");
    EXPECT_EQ(run.err, invalid + ": cannot open: the name is not valid UTF-8\n");
    EXPECT_EQ(run.exitStatus, 1);
}

TEST(XpmtoolInfo, AnInstalledToolFindsTheFilterInTheLibraryDirectory) {
    namespace fs = std::filesystem;
    fs::path prefix = testsupport::scratchPath("prefix");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "bin" / XPMTOOL_FILTER_RELDIR);
    fs::copy_file(testsupport::toolPath(), prefix / "bin" / "xpmtool");
    fs::copy_file(XPMFILTER_LIBRARY_PATH, prefix / "bin" / XPMTOOL_FILTER_RELDIR / "libxpmfilter.so");
    std::string good = fixture("installed.xpm", "/* XPM */\"4 1 1 1\"");
    testsupport::ToolRun run = testsupport::runProgram((prefix / "bin" / "xpmtool").string(), {"info", good});
    EXPECT_EQ(run.out, good + ": XPM, 4 x 1, 8 bits per pixel, 4 bytes\n");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}

}  // namespace
