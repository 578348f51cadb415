// cli_test.cpp: xpmtool's command line end to end: --version, the error for a command it
// does not know, the usage errors, the letter case of --to, and the pixel limit
// (--max-pixels) of info and convert for every input format.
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

// A valid image of 2 x 1 pixels in one color. The limit cases rely on that size: a limit of 2 lets
// it through, a limit of 1 does not.
const std::string kSmallXpm = "/* XPM */\nstatic char *i[] = {\n\"2 1 1 1\",\n\"a c #FF0000\",\n\"aa\"};\n";

// The expected text is built from XPMFILTER_VERSION and compared whole, so a version change needs
// no edit here, while a single extra line of output fails.
TEST(XpmtoolCommandLine, VersionNamesTheToolAndTheProjectsVersion) {
    ToolRun run = runTool({"--version"});
    EXPECT_EQ(run.out, std::string("xpmtool ") + XPMFILTER_VERSION + "\n");
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(XpmtoolCommandLine, AnUnknownCommandIsNamed) {
    for (auto args :
         {std::vector<std::string>{"frobnicate", "a.xpm"}, {"--filter", XPMFILTER_LIBRARY_PATH, "frobnicate"}}) {
        ToolRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find("unknown command 'frobnicate'"), std::string::npos) << run.err;
    }
}

TEST(XpmtoolCommandLine, ToTakesAnyLetterCase) {
    std::string in = fixture("case.xpm", kSmallXpm);
    ToolRun toStdout = runTool({"convert", "--to", "PNG", in, "-"});
    EXPECT_EQ(toStdout.exitStatus, 0) << toStdout.err;
    // These four bytes open every PNG file. Comparing from the very start also shows that nothing
    // else was printed to standard output ahead of the image.
    EXPECT_EQ(toStdout.out.substr(0, 4), "\x89PNG");

    // A batch names its outputs with the lower-case extension.
    std::string dir = scratchPath("case-out");
    // Mixed case again: "Ppm" applied to case.xpm must give case.ppm, not case.Ppm.
    ToolRun batch = runTool({"convert", "-o", dir, "--to", "Ppm", in});
    EXPECT_EQ(batch.exitStatus, 0) << batch.err;
    EXPECT_TRUE(std::filesystem::exists(dir + "/case.ppm"));
}

TEST(XpmtoolCommandLine, AUsageErrorIsOneSentenceAndStatus2BeforeTheFilterIsLoaded) {
    const std::string in = fixture("usage.xpm", kSmallXpm);
    const std::string out = scratchPath("usage-out");
    struct UsageCase {
        std::vector<std::string> args;
        std::string err;
    };
    const UsageCase cases[] = {
        {{"convert", in},
         "convert takes IN and OUT, or -o DIR --to FORMAT and the files to convert\n"
         "Run with --help for more information.\n"},
        {{"convert", in, out + ".png", out + ".ppm"},
         "convert takes IN and OUT, or -o DIR --to FORMAT and the files to convert\n"
         "Run with --help for more information.\n"},
        {{"convert", in, "-"}, "writing standard output (OUT -) needs --to FORMAT\n"},
        {{"convert", "--to", "png", in, out + ".png"},
         "--to names the format of standard output (OUT -) or of a batch (-o DIR); OUT's extension names it "
         "otherwise\n"},
        {{"convert", in, out + ".bmp"},
         out + ".bmp: unknown image format; the name must end in .xpm, .png, .ppm, .pgm, .pam or .pnm\n"},
        // A name that is all extension has none: ".png" is a hidden file's name.
        {{"convert", in, ".png"},
         ".png: unknown image format; the name must end in .xpm, .png, .ppm, .pgm, .pam or .pnm\n"},
        {{"info", "-", in, "-"}, "info reads standard input (-) once: give - one time only\n"},
        {{"convert", "-o", "-", "--to", "png", in},
         "-o - is not a folder: a batch writes its files into one; write standard output with convert --to "
         "FORMAT IN -\n"},
        {{"convert", "-o", out, "--to", "png", in, "-"},
         "a batch does not read standard input (-); convert it alone: convert - OUT\n"},
    };
    for (const UsageCase &c : cases) {
        std::vector<std::string> args{"--filter", scratchPath("no-such-filter.so")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, 2) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(out)) << "a batch refused on its line makes no folder";
}

// Ends with a newline because the result is compared with everything the tool wrote to standard
// error.
std::string limitSentence(const std::string &file, const std::string &size, const std::string &limit) {
    return file + ": the image is " + size + " pixels, above the limit of " + limit +
           " pixels; --max-pixels N raises it\n";
}

struct LimitCase {
    const char *name;
    std::string bytes;
    const char *maxPixels;   // nullptr: the default
    const char *size;        // the size the sentence names; nullptr: converted
    const char *place = "";  // where the filter names the limit in an XPM file
};

// Each format is refused right after its header: none of the files below holds the
// pixels its header promises, so any later step would fail in other words.
const LimitCase kLimitCases[] = {
    // The header of a hostile XPM file: the filter reports both sizes as 2147483647.
    {"hostile.xpm", "/* XPM */\nstatic char *h[] = {\n\"4294967292 4294967292 1 1\",\n\"a c #FF0000\",\n\"a\"};\n",
     nullptr, "2147483647 x 2147483647", ":3:1"},
    {"wide.xpm", "/* XPM */\n\"16385 16384 1 1\"", nullptr, "16385 x 16384", ":2:1"},
    {"wide.png", testsupport::pngHeaderOnly(16385, 16384, 8, PNG_COLOR_TYPE_RGBA), nullptr, "16385 x 16384"},
    {"wide.ppm", "P6\n16385 16384\n255\n\x01\x02\x03", nullptr, "16385 x 16384"},
    {"wide.pam", "P7\nWIDTH 65536\nHEIGHT 4097\nDEPTH 4\nMAXVAL 255\nENDHDR\n", nullptr, "65536 x 4097"},
    // An explicit limit: the size itself passes, one pixel less refuses it.
    {"small.xpm", kSmallXpm, "2", nullptr},
    {"small1.xpm", kSmallXpm, "1", "2 x 1", ":3:1"},
    {"small.pgm", "P5\n3 2\n255\n\x01\x02\x03\x04\x05\x06", "6", nullptr},
    {"small5.pgm", "P5\n3 2\n255\n\x01\x02\x03\x04\x05\x06", "5", "3 x 2"},
};

TEST(XpmtoolCommandLine, ConvertRefusesAnImageAboveThePixelLimit) {
    for (const LimitCase &c : kLimitCases) {
        std::string in = fixture(c.name, c.bytes);
        std::string out = scratchPath(std::string(c.name) + ".png");
        std::vector<std::string> args{"convert", in, out};
        if (c.maxPixels != nullptr) args.insert(args.begin() + 1, {"--max-pixels", c.maxPixels});
        ToolRun run = runTool(args);
        if (c.size == nullptr) {
            EXPECT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
            EXPECT_EQ(run.err, "") << c.name;
        } else {
            EXPECT_EQ(run.exitStatus, 1) << c.name;
            EXPECT_EQ(run.err, limitSentence(in + c.place, c.size, c.maxPixels != nullptr ? c.maxPixels : "268435456"))
                << c.name;
            EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
        }
    }
}

TEST(XpmtoolCommandLine, MaxPixelsTakesWholeNumbersOnly) {
    std::string in = fixture("n.xpm", kSmallXpm);
    for (const char *value : {"0", "-1", "1e9", "12x", "18446744073709551616"}) {
        ToolRun run = runTool({"convert", "--max-pixels", value, in, scratchPath("n.png")});
        EXPECT_EQ(run.exitStatus, 2) << value;
        EXPECT_NE(run.err.find(std::string("--max-pixels: N must be a whole number")), std::string::npos) << run.err;
    }
}

}  // namespace
