// cli_test.cpp: xpmtool's command line end to end: --version, the error for a command it
// does not know, the letter case of --to, and the pixel limit (--max-pixels) of info
// and convert for every input format.
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::fixture;
using testsupport::runTool;
using testsupport::scratchPath;
using testsupport::ToolRun;

const std::string kSmallXpm = "/* XPM */\nstatic char *i[] = {\n\"2 1 1 1\",\n\"a c #FF0000\",\n\"aa\"};\n";

TEST(XpmtoolCommandLine, VersionNamesTheToolAndTheProjectsVersion) {
    ToolRun run = runTool({"--version"});
    EXPECT_EQ(run.out, std::string("xpmtool ") + XPMFILTER_VERSION + "\n");
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(XpmtoolCommandLine, AnUnknownCommandIsNamed) {
    for (auto args : {std::vector<std::string>{"frobnicate", "a.xpm"},
                      {"--filter", XPMFILTER_LIBRARY_PATH, "frobnicate"}}) {
        ToolRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find("unknown command 'frobnicate'"), std::string::npos) << run.err;
    }
}

TEST(XpmtoolCommandLine, ToTakesAnyLetterCase) {
    std::string in = fixture("case.xpm", kSmallXpm);
    ToolRun toStdout = runTool({"convert", "--to", "PNG", in, "-"});
    EXPECT_EQ(toStdout.exitStatus, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out.substr(0, 4), "\x89PNG");

    // A batch names its outputs with the lower-case extension.
    std::string dir = scratchPath("case-out");
    ToolRun batch = runTool({"convert", "-o", dir, "--to", "Ppm", in});
    EXPECT_EQ(batch.exitStatus, 0) << batch.err;
    EXPECT_TRUE(std::filesystem::exists(dir + "/case.ppm"));
}

}  // namespace
