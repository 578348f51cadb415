// info_test.cpp: xpmtool info end to end: the report line of each file of every format,
// standard input, the JSON form, the messages for files that are not read, and the
// exit status.
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <filesystem>
#include <string>

namespace {

using testsupport::fixture;
using testsupport::runTool;

struct InfoCase {
    const char *name;
    std::string bytes;
    const char *line;             // what follows "<path>: "
    const char *rules = nullptr;  // with --filter-rules, where it differs
};

const char *const kUnknown = "unknown image format; xpmtool reads XPM, PNG and binary PNM (P5, P6, P7) files";

// The header alone decides the report, so bodies of one line, or none, are enough.
const InfoCase kInfoCases[] = {
    {"palette.xpm", "/* XPM */\nstatic char *p[] = {\n\"16 16 2 1\",\n", "XPM, 16 x 16, 8 bits per pixel, 256 bytes"},
    // More than 256 colors: a standard file in 32 bits, but for the counts of the
    // direct-color layout at 2 characters per pixel; by the filter's rules always that layout.
    {"colors300.xpm", "/* XPM */\n\"3 2 300 2\"", "XPM, 3 x 2, 32 bits per pixel, 24 bytes",
     "XPM, 3 x 2, 16 bits per pixel, 16 bytes"},
    {"colors65536.xpm", "/* XPM */\"5 3 65536 2\"", "XPM, 5 x 3, 32 bits per pixel, 60 bytes",
     "XPM, 5 x 3, 24 bits per pixel, 48 bytes"},
    {"direct16.xpm", "/* XPM */\n\"3 2 65535 2\"", "XPM, 3 x 2, 16 bits per pixel, 16 bytes"},
    {"direct24.xpm", "/* XPM */\"5 3 16777215 2\"", "XPM, 5 x 3, 24 bits per pixel, 48 bytes"},
    {"direct32.xpm", "/* XPM */ \"1 1 4294967295 2\"", "XPM, 1 x 1, 32 bits per pixel, 4 bytes"},
    {"colors65535cpp3.xpm", "/* XPM */\"3 2 65535 3\"", "XPM, 3 x 2, 32 bits per pixel, 24 bytes",
     "XPM, 3 x 2, 16 bits per pixel, 16 bytes"},
    // What the filter's rules refuse before the first color line: a header of another
    // first word, XPM2; and what X11 refuses, a header of another case or line.
    {"bang.xpm", "! XPM\n\"2 2 1 1\"", "XPM, 2 x 2, 8 bits per pixel, 8 bytes", kUnknown},
    {"xpm2.xpm", "! XPM2\n16 16 2 1\n", "XPM, 16 x 16, 8 bits per pixel, 256 bytes", kUnknown},
    {"linebreak.xpm", "\n/*\nXPM */\"2 2 1 1\"", kUnknown},
    {"lowercase.xpm", "/* xpm */\"2 2 1 1\"", kUnknown, "XPM, 2 x 2, 8 bits per pixel, 8 bytes"},
    {"longvalues.xpm", "/* XPM */\"2 2 1 1" + std::string(90, ' ') + "0\"", "XPM, 2 x 2, 8 bits per pixel, 8 bytes",
     kUnknown},
    {"empty.xpm", "/* XPM */\"0 0 2 1\"",
     "the image is 0 x 0 pixels; xpmtool reads only images of at least one column and one row"},
    {"negative.xpm", "/* XPM */\"-5 3 2 1\"",
     "unsupported XPM file: its values string gives a negative width or height"},
    {"negative_height.xpm", "/* XPM */\"5 -3 2 1\"",
     "unsupported XPM file: its values string gives a negative width or height"},
    // PNG and PNM by their headers, with the file's own depth.
    {"rgba.png", testsupport::pngHeaderOnly(16, 4, 8, PNG_COLOR_TYPE_RGBA), "PNG, 16 x 4, 32 bits per pixel, 256 bytes"},
    {"gray16.png", testsupport::pngHeaderOnly(3, 2, 16, PNG_COLOR_TYPE_GRAY), "PNG, 3 x 2, 16 bits per pixel, 16 bytes"},
    {"indexed.png", testsupport::pngHeaderOnly(9, 1, 4, PNG_COLOR_TYPE_PALETTE), "PNG, 9 x 1, 4 bits per pixel, 8 bytes"},
    // Rows of 1 bit per pixel: bits rounded up to bytes, padded to 4.
    {"bit.png", testsupport::pngHeaderOnly(1, 1, 1, PNG_COLOR_TYPE_GRAY), "PNG, 1 x 1, 1 bits per pixel, 4 bytes"},
    {"bits33.png", testsupport::pngHeaderOnly(33, 2, 1, PNG_COLOR_TYPE_GRAY), "PNG, 33 x 2, 1 bits per pixel, 16 bytes"},
    {"gray.pgm", "P5 3 2 255\n", "PGM, 3 x 2, 8 bits per pixel, 8 bytes"},
    {"deep.ppm", "P6\n2 2\n65535\n", "PPM, 2 x 2, 48 bits per pixel, 24 bytes"},
    {"alpha.pam", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
     "PAM, 2 x 1, 32 bits per pixel, 8 bytes"},
    // A header longer than the first read of the file.
    {"comment.pgm", "P5\n#" + std::string(10000, 'c') + "\n7 1 255\n", "PGM, 7 x 1, 8 bits per pixel, 8 bytes"},
    {"plain.ppm", "P3 1 1 255\n1 2 3\n", "unsupported PNM file: only P5, P6 and P7 are read"},
    {"notes.txt", "just some notes\n", kUnknown},
    {"nocolors.xpm", "/* XPM */\"16 16\"", kUnknown},
    {"zero.xpm", "", "unknown image format (an empty file); xpmtool reads XPM, PNG and binary PNM (P5, P6, P7) files"},
};

TEST(XpmtoolInfo, ReportsEveryFileOnItsOwnLine) {
    for (const bool rules : {false, true}) {
        SCOPED_TRACE(rules ? "--filter-rules" : "as X11 reads it");
        std::vector<std::string> args{"info"};
        if (rules) args.push_back("--filter-rules");
        std::string expected;
        for (const InfoCase &c : kInfoCases) {
            std::string path = fixture(c.name, c.bytes);
            args.push_back(path);
            expected += path + ": " + (rules && c.rules != nullptr ? c.rules : c.line) + "\n";
        }
        testsupport::ToolRun run = runTool(args);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exitStatus, 1);
    }
}

TEST(XpmtoolInfo, ExitsZeroWhenEveryFileIsRead) {
    std::string sample = std::string(XPMFILTER_SOURCE_DIR) + "/samples/sunrise.xpm";
    std::string other = fixture("other.pgm", "P5 3 2 255\n");
    testsupport::ToolRun run = runTool({"info", sample, other});
    EXPECT_EQ(run.out, sample + ": XPM, 16 x 16, 8 bits per pixel, 256 bytes\n" + other +
                           ": PGM, 3 x 2, 8 bits per pixel, 8 bytes\n");
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(XpmtoolInfo, ReadsStandardInputAsAnyOtherFile) {
    std::string ppm = fixture("stdin.ppm", "P6 4 3 255\n");
    testsupport::RunSetup setup;
    setup.stdinPath = ppm;
    testsupport::ToolRun run = runTool({"info", "-"}, setup);
    EXPECT_EQ(run.out, "standard input: PPM, 4 x 3, 24 bits per pixel, 36 bytes\n");
    EXPECT_EQ(run.exitStatus, 0) << run.err;

    testsupport::ToolRun twice = runTool({"info", "-", "-"}, setup);
    EXPECT_EQ(twice.exitStatus, 2);
    EXPECT_EQ(twice.out, "");
}

TEST(XpmtoolInfo, SizesDoNotWrapAndThePixelLimitApplies) {
    // 100000 x 100000 at 8 bits is 10^10 bytes, more than 32 bits hold.
    std::string big = fixture("big.xpm", "/* XPM */\"100000 100000 1 1\"");
    testsupport::ToolRun raised = runTool({"info", "--max-pixels", "10000000000", big});
    EXPECT_EQ(raised.out, big + ": XPM, 100000 x 100000, 8 bits per pixel, 10000000000 bytes\n");
    EXPECT_EQ(raised.exitStatus, 0);

    std::string png = fixture("big.png", testsupport::pngHeaderOnly(100000, 100000, 8, PNG_COLOR_TYPE_RGB));
    testsupport::ToolRun limited = runTool({"info", big, png});
    EXPECT_EQ(limited.out, big + ": the image is 100000 x 100000 pixels, above the limit of 268435456 pixels; "
                                 "--max-pixels N raises it\n" +
                               png + ": the image is 100000 x 100000 pixels, above the limit of 268435456 pixels; "
                                     "--max-pixels N raises it\n");
    EXPECT_EQ(limited.exitStatus, 1);
}

TEST(XpmtoolInfo, JsonGivesOneObjectPerFile) {
    // A name that needs escaping in JSON.
    std::string odd = fixture("we\"ird\\name.xpm", "/* XPM */\"3 2 300 2\"");
    std::string png = fixture("j.png", testsupport::pngHeaderOnly(5, 7, 8, PNG_COLOR_TYPE_RGB));
    std::string pam = fixture("j.pam", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n");
    std::string notes = fixture("j.txt", "notes");
    std::string missing = testsupport::scratchPath("j-missing.xpm");
    testsupport::RunSetup setup;
    setup.stdinPath = pam;
    testsupport::ToolRun run = runTool({"info", "--json", odd, png, "-", notes, missing}, setup);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "");

    std::vector<nlohmann::json> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(nlohmann::json::parse(run.out.substr(start, end - start)));
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(start, run.out.size()) << "the output ends with a line break";
    auto image = [](const std::string &file, const char *format, int w, int h, int bits) {
        return nlohmann::json{{"file", file}, {"format", format}, {"width", w}, {"height", h}, {"bitsPerPixel", bits}};
    };
    EXPECT_EQ(lines[0], image(odd, "XPM", 3, 2, 32));
    EXPECT_EQ(lines[1], image(png, "PNG", 5, 7, 24));
    EXPECT_EQ(lines[2], image("-", "PAM", 2, 1, 16));
    EXPECT_EQ(lines[3], (nlohmann::json{{"file", notes}, {"error", kUnknown}}));
    EXPECT_EQ(lines[4], (nlohmann::json{{"file", missing}, {"error", "cannot open: No such file or directory"}}));
}

TEST(XpmtoolInfo, JsonStaysValidForANameThatIsNotUtf8) {
    std::string name = fixture("json-\xFF.xpm", "/* XPM */\"3 3 1 1\"");
    testsupport::ToolRun run = runTool({"info", "--json", name});
    ASSERT_FALSE(run.out.empty());
    nlohmann::json line = nlohmann::json::parse(run.out);
    std::string replaced = name;
    replaced.replace(replaced.find('\xFF'), 1, "\xEF\xBF\xBD");  // U+FFFD
    EXPECT_EQ(line["file"], replaced);
}

TEST(XpmtoolInfo, NamesTheCauseWhenAFileCannotBeOpened) {
    std::string good = fixture("good.xpm", "/* XPM */\"2 2 1 1\"");
    std::string missing = testsupport::scratchPath("missing.xpm");
    testsupport::ToolRun run = runTool({"info", missing, testsupport::scratchDir(), good});
    EXPECT_EQ(run.err, missing + ": cannot open: No such file or directory\n" +
                           testsupport::scratchDir() + ": cannot read: Is a directory\n");
    // The files after a failure are still reported.
    EXPECT_EQ(run.out, good + ": XPM, 2 x 2, 8 bits per pixel, 8 bytes\n");
    EXPECT_EQ(run.exitStatus, 1);

    // Both streams into one file: each line where it belongs, standard output's lines
    // written out before an error line.
    testsupport::ToolRun merged = testsupport::runProgram(
        "/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&1", testsupport::toolPath(), "info", good, missing, good});
    EXPECT_EQ(merged.out, good + ": XPM, 2 x 2, 8 bits per pixel, 8 bytes\n" + missing +
                              ": cannot open: No such file or directory\n" + good +
                              ": XPM, 2 x 2, 8 bits per pixel, 8 bytes\n");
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
    // Two-, three- and four-byte UTF-8 (a surrogate pair in UTF-16), and a byte that is
    // no UTF-8 at all.
    std::string named = fixture("b\xC3\xBCld-\xE2\x82\xAC-\xF0\x9F\x8E\xA8.xpm", "/* XPM */\"3 3 1 1\"");
    std::string invalid = fixture("bad-\xFF.xpm", "/* XPM */\"3 3 1 1\"");
    // The edges of the forms: U+0800 (the first of three bytes), U+10000 (the first of
    // four, a surrogate pair in UTF-16), U+FFFF; and encoded surrogates, U+D800 and
    // U+DFFF, which are no UTF-8 and so reach the kernel byte by byte.
    std::vector<std::string> edges;
    for (const char *bytes : {"\xE0\xA0\x80", "\xF0\x90\x80\x80", "\xEF\xBF\xBF", "\xED\xA0\x80", "\xED\xBF\xBF"})
        edges.push_back(fixture(std::string("edge-") + bytes + ".xpm", "/* XPM */\"3 3 1 1\""));
    testsupport::ToolRun run = runTool({"info", named, invalid, edges[0], edges[1], edges[2], edges[3], edges[4]});
    std::string expected = named + ": XPM, 3 x 3, 8 bits per pixel, 12 bytes\n" + invalid +
                           ": XPM, 3 x 3, 8 bits per pixel, 12 bytes\n";
    for (const std::string &edge : edges) expected += edge + ": XPM, 3 x 3, 8 bits per pixel, 12 bytes\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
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
