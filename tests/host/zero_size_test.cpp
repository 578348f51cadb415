// zero_size_test.cpp: images of width or height 0 in every input format, refused by info
// and by convert to every output right after the header, with nothing written.
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::fixture;
using testsupport::runTool;
using testsupport::scratchPath;
using testsupport::ToolRun;

struct ZeroCase {
    const char *name;
    std::string bytes;
    const char *size;  // "W x H" of the refusal; nullptr: refused by libpng at the header
};

// The other side is large: a refusal that comes late shows as gigabytes of rows, of row
// buffers or of output, or as seconds of work.
const ZeroCase kZeroCases[] = {
    {"no-rows.xpm", "/* XPM */\nstatic char *z[] = {\n\"400000000 0 1 1\",\n\"a c #FF0000\",\n};\n", "400000000 x 0"},
    {"no-columns.xpm", "/* XPM */\nstatic char *z[] = {\n\"0 2147483647 1 1\",\n\"a c #FF0000\",\n};\n",
     "0 x 2147483647"},
    {"no-columns.pgm", "P5 0 2147483647 255\n", "0 x 2147483647"},
    {"no-rows.ppm", "P6 400000000 0 255\n", "400000000 x 0"},
    // The finding of the fuzzer: 16-bit samples, a carriage return between the sizes.
    {"no-columns.ppm", "P6 0\r443128647 2155\n\x10\x20\x30\x40\x50\x60", "0 x 443128647"},
    {"no-columns.pam", "P7\nWIDTH 0\nHEIGHT 2147483647\nDEPTH 3\nMAXVAL 255\nENDHDR\n", "0 x 2147483647"},
    {"no-rows.pam", "P7\nWIDTH 400000000\nHEIGHT 0\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
     "400000000 x 0"},
    {"no-columns.png", testsupport::pngHeaderOnly(0, 5, 8, PNG_COLOR_TYPE_RGB), nullptr},
    {"no-rows.png", testsupport::pngHeaderOnly(5, 0, 8, PNG_COLOR_TYPE_RGB), nullptr},
};

// The one line that refuses path, with its size when the case has one.
void expectRefusal(const ZeroCase &c, const std::string &path, const std::string &line) {
    if (c.size != nullptr) {
        EXPECT_EQ(line, path + ": the image is " + c.size +
                            " pixels; xpmtool reads only images of at least one column and one row\n");
    } else {
        EXPECT_EQ(line.rfind(path + ": ", 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
}

TEST(XpmtoolZeroSize, InfoRefusesEachAfterItsHeader) {
    std::vector<std::string> args{"info"};
    std::vector<std::string> paths;
    for (const ZeroCase &c : kZeroCases) paths.push_back(fixture(std::string("zero-") + c.name, c.bytes));
    args.insert(args.end(), paths.begin(), paths.end());
    ToolRun run = runTool(args);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "");
    std::size_t at = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(kZeroCases[i].name);
        const std::size_t end = run.out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << run.out;
        expectRefusal(kZeroCases[i], paths[i], run.out.substr(at, end + 1 - at));
        at = end + 1;
    }
    EXPECT_EQ(at, run.out.size()) << run.out;
}

TEST(XpmtoolZeroSize, ConvertRefusesEachToEveryOutputAndWritesNothing) {
    const char *const outputs[] = {"xpm", "png", "ppm", "pgm", "pam"};
    for (const ZeroCase &c : kZeroCases) {
        const std::string in = fixture(std::string("zero-") + c.name, c.bytes);
        for (const char *ext : outputs) {
            SCOPED_TRACE(std::string(c.name) + " to " + ext);
            const std::string out = scratchPath(std::string("zero-out.") + ext);
            ToolRun run = runTool({"convert", in, out});
            EXPECT_EQ(run.exitStatus, 1);
            expectRefusal(c, in, run.err);
            EXPECT_FALSE(std::filesystem::exists(out));
            EXPECT_EQ(run.out, "");
        }
        SCOPED_TRACE(std::string(c.name) + " to standard output");
        ToolRun run = runTool({"convert", "--to", "xpm", in, "-"});
        EXPECT_EQ(run.exitStatus, 1);
        expectRefusal(c, in, run.err);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
