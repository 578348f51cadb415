// info_test.cpp: xpmtool info end to end: the report line of each file of every format,
// what it adds of an XPM file, standard input, the JSON form, the messages for files that
// are not read, and the exit status.
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/png_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::fixture;
using testsupport::infoHeaders;
using testsupport::pngOfRows;
using testsupport::runTool;

// A whole XPM file behind head (the opening comment and what follows it) and a line break: the values
// string, color lines of codes of cpp characters (repeated where the colors outnumber the
// codes), and rows of the first code. direct: the filter's direct-color layout of
// bytesPerPixel bytes, 256 gray lines and a code per byte.
std::string wholeXpm(const std::string &head, uint32_t w, uint32_t h, uint32_t colors, int cpp, int bytesPerPixel = 0) {
    static const std::string chars =
        ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!$%&()*+,-/:;<=>@[]^_`{|}~";
    auto code = [&](uint32_t k) {
        std::string c;
        for (int i = 0; i < cpp; ++i, k /= static_cast<uint32_t>(chars.size())) c += chars[k % chars.size()];
        return c;
    };
    // A line break behind the opening comment: the reader takes the byte behind a comment
    // unexamined, and a quote mark there would open no string.
    std::string text = head + "\n\"" + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(colors) +
                       " " + std::to_string(cpp) + "\"";
    const uint32_t lines = bytesPerPixel > 0 ? 256 : colors;
    for (uint32_t k = 0; k < lines; ++k)
        text += ",\n\"" + code(k) + " c #" + std::string(6, "0123456789ABCDEF"[k % 16]) + "\"";
    std::string row;
    for (uint32_t x = 0; x < w * static_cast<uint32_t>(bytesPerPixel > 0 ? bytesPerPixel : 1); ++x) row += code(0);
    for (uint32_t y = 0; y < h; ++y) text += ",\n\"" + row + "\"";
    return text + "\n};\n";
}

// A small whole XPM file of one color.
std::string smallXpm(uint32_t w, uint32_t h) { return wholeXpm("/* XPM */\n", w, h, 1, 1); }

// A whole PNG file of zero samples (a palette of bitDepth's entries where it has one).
std::string wholePng(uint32_t width, uint32_t height, int bitDepth, int colorType) {
    // Room for a row of any color type at this depth: four samples a pixel.
    std::vector<png_byte> row((std::size_t{width} * 4 * static_cast<std::size_t>(bitDepth) + 7) / 8);
    std::vector<png_bytep> rows(height, row.data());
    const std::vector<png_color> palette(colorType == PNG_COLOR_TYPE_PALETTE ? std::size_t{1} << bitDepth : 0);
    return pngOfRows(width, height, bitDepth, colorType, PNG_INTERLACE_NONE, rows.data(), palette);
}

struct InfoCase {
    const char *name;
    std::string bytes;
    const char *line;             // what follows "<path>: " (or "<path>" when it begins with
                                  // ":", the place the filter names a fault at)
    const char *rules = nullptr;  // with --filter-rules, where it differs
};

const char *const kUnknown = "unknown image format; xpmtool reads XPM, PNG and binary PNM (P5, P6, P7) files";
// A standard file of more than 256 colors by the filter's rules.
const char *const kNotDirect =
    "not read: xpmfilter reads an XPM file of more than 256 colors only in its own "
    "direct-color layout (as it writes 16-, 24- and 32-bit images), and this file's "
    "pixels do not fit it";

// Whole files, so that the whole read the report makes succeeds where the header is read.
const InfoCase kInfoCases[] = {
    {"palette.xpm", wholeXpm("/* XPM */\nstatic char *p[] = {\n", 16, 16, 2, 1),
     "XPM, 16 x 16, 8 bits per pixel, 256 bytes"},
    // More than 256 colors: a standard file in 32 bits, but for the counts of the
    // direct-color layout at 2 characters per pixel; by the filter's rules always that
    // layout, which a standard file's rows do not fit.
    {"colors300.xpm", wholeXpm("/* XPM */", 3, 2, 300, 2), "XPM, 3 x 2, 32 bits per pixel, 24 bytes", kNotDirect},
    {"colors65536.xpm", wholeXpm("/* XPM */", 5, 3, 65536, 2), "XPM, 5 x 3, 32 bits per pixel, 60 bytes", kNotDirect},
    {"direct16.xpm", wholeXpm("/* XPM */", 3, 2, 65535, 2, 2), "XPM, 3 x 2, 16 bits per pixel, 16 bytes"},
    {"direct24.xpm", wholeXpm("/* XPM */", 5, 3, 16777215, 2, 3), "XPM, 5 x 3, 24 bits per pixel, 48 bytes"},
    {"direct32.xpm", wholeXpm("/* XPM */ ", 1, 1, 4294967295u, 2, 4), "XPM, 1 x 1, 32 bits per pixel, 4 bytes"},
    {"colors65535cpp3.xpm", wholeXpm("/* XPM */", 3, 2, 65535, 3), "XPM, 3 x 2, 32 bits per pixel, 24 bytes",
     kNotDirect},
    // What the filter's rules refuse before the first color line: a header of another
    // first word, XPM2; and what X11 refuses, a header of another case or line.
    {"bang.xpm", wholeXpm("! XPM", 2, 2, 1, 1), "XPM, 2 x 2, 8 bits per pixel, 8 bytes", kUnknown},
    {"xpm2.xpm",
     "! XPM2\n16 16 2 1\na c red\nb c blue\n" +
         [] {
             std::string rows;
             for (int y = 0; y < 16; ++y) rows += std::string(16, y % 2 == 0 ? 'a' : 'b') + "\n";
             return rows;
         }(),
     "XPM, 16 x 16, 8 bits per pixel, 256 bytes", kUnknown},
    {"linebreak.xpm", wholeXpm("\n/*\nXPM */", 2, 2, 1, 1), kUnknown},
    {"lowercase.xpm", wholeXpm("/* xpm */", 2, 2, 1, 1), kUnknown, "XPM, 2 x 2, 8 bits per pixel, 8 bytes"},
    {"longvalues.xpm", "/* XPM */\n\"2 2 1 1" + std::string(90, ' ') + "0\",\n\"a c red\",\n\"aa\",\n\"aa\"\n",
     "XPM, 2 x 2, 8 bits per pixel, 8 bytes",
     ":2:1: the values string holds 98 characters; by the filter's rules it holds at most 80"},
    {"empty.xpm", "/* XPM */\"0 0 2 1\"",
     "the image is 0 x 0 pixels; xpmtool reads only images of at least one column and one row"},
    {"negative.xpm", "/* XPM */\"-5 3 2 1\"",
     ":1:10: unsupported XPM file: its values string gives a negative width or height"},
    {"negative_height.xpm", "/* XPM */\"5 -3 2 1\"",
     ":1:10: unsupported XPM file: its values string gives a negative width or height"},
    // A file whose header is right and whose rows are missing fails as a load fails.
    {"rowless.xpm", "/* XPM */\n\"16 16 2 1\",\n\"a c red\",\n\"b c blue\"\n",
     ":5:1: the file ends after 0 of 16 rows"},
    // PNG and PNM by their headers, with the file's own depth.
    {"rgba.png", wholePng(16, 4, 8, PNG_COLOR_TYPE_RGBA), "PNG, 16 x 4, 32 bits per pixel, 256 bytes"},
    {"gray16.png", wholePng(3, 2, 16, PNG_COLOR_TYPE_GRAY), "PNG, 3 x 2, 16 bits per pixel, 16 bytes"},
    {"indexed.png", wholePng(9, 1, 4, PNG_COLOR_TYPE_PALETTE), "PNG, 9 x 1, 4 bits per pixel, 8 bytes"},
    // Rows of 1 bit per pixel: bits rounded up to bytes, padded to 4.
    {"bit.png", wholePng(1, 1, 1, PNG_COLOR_TYPE_GRAY), "PNG, 1 x 1, 1 bits per pixel, 4 bytes"},
    {"bits33.png", wholePng(33, 2, 1, PNG_COLOR_TYPE_GRAY), "PNG, 33 x 2, 1 bits per pixel, 16 bytes"},
    {"gray.pgm", "P5 3 2 255\n" + std::string(6, '\x40'), "PGM, 3 x 2, 8 bits per pixel, 8 bytes"},
    {"deep.ppm", "P6\n2 2\n65535\n" + std::string(24, '\x40'), "PPM, 2 x 2, 48 bits per pixel, 24 bytes"},
    {"alpha.pam", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + std::string(8, '\x40'),
     "PAM, 2 x 1, 32 bits per pixel, 8 bytes"},
    // A header longer than the first read of the file.
    {"comment.pgm", "P5\n#" + std::string(10000, 'c') + "\n7 1 255\n" + std::string(7, '\x40'),
     "PGM, 7 x 1, 8 bits per pixel, 8 bytes"},
    {"plain.ppm", "P3 1 1 255\n1 2 3\n", "unsupported PNM file: only P5, P6 and P7 are read"},
    {"notes.txt", "just some notes\n", kUnknown},
    // An XPM file whose values string the probe refuses: the place and what is wrong.
    {"nocolors.xpm", "/* XPM */\"16 16\"",
     ":1:10: the values string \"16 16\" does not give width, height, colors and characters per pixel"},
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
            const std::string line = rules && c.rules != nullptr ? c.rules : c.line;
            expected += path + (line.starts_with(":") ? "" : ": ") + line + "\n";
        }
        testsupport::ToolRun run = runTool(args);
        EXPECT_EQ(infoHeaders(run.out), expected);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exitStatus, 1);
    }
}

// Of an XPM file, read whole with its details: its colors, characters per pixel,
// hotspot, None, the keys that occur, its extensions' names, the colors X11 does not
// know; of every file its size.
TEST(XpmtoolInfo, WhatAnXpmFileHolds) {
    const std::string theme = fixture("held.xpm",
                                      "/* XPM */\nstatic char *t[] = {\n\"3 1 3 2 1 0 XPMEXT\",\n"
                                      "\"aa c red m white s active_color_1\",\n\"bb c None\",\n"
                                      "\"cc c bogus\",\n\"aabbcc\",\n\"XPMEXT copyright\",\n"
                                      "\"(c)\",\n\"XPMEXT other\",\n\"XPMENDEXT\"\n};\n");
    const std::string ppm = fixture("held.ppm", "P6 1 1 255\n" + std::string(3, '\x40'));
    testsupport::ToolRun run = runTool({"info", theme, ppm});
    EXPECT_EQ(run.out, theme +
                           ": XPM, 3 x 1, 8 bits per pixel, 4 bytes; 3 colors, 2 characters per pixel, "
                           "hotspot 1,0, None, keys c m s, extensions \"copyright\", \"other\", 1 unknown color "
                           "\"bogus\"; a file of " +
                           std::to_string(testsupport::readFile(theme).size()) + " bytes\n" + ppm +
                           ": PPM, 1 x 1, 24 bits per pixel, 4 bytes; a file of 14 bytes\n");
    EXPECT_EQ(run.exitStatus, 0) << run.err;

    testsupport::ToolRun json = runTool({"info", "--json", theme});
    const nlohmann::json line = nlohmann::json::parse(json.out);
    EXPECT_EQ(line["colors"], 3);
    EXPECT_EQ(line["charsPerPixel"], 2);
    EXPECT_EQ(line["hotspot"], (nlohmann::json{1, 0}));
    EXPECT_EQ(line["none"], true);
    EXPECT_EQ(line["keys"], (nlohmann::json{"c", "m", "s"}));
    EXPECT_EQ(line["extensions"], (nlohmann::json{"copyright", "other"}));
    EXPECT_EQ(line["unknownColors"], (nlohmann::json{"bogus"}));
    EXPECT_EQ(line["colorlessCodes"], nlohmann::json::array());
    EXPECT_EQ(line["fileBytes"], testsupport::readFile(theme).size());
}

TEST(XpmtoolInfo, ExitsZeroWhenEveryFileIsRead) {
    std::string sample = std::string(XPMFILTER_SOURCE_DIR) + "/samples/sunrise.xpm";
    std::string other = fixture("other.pgm", "P5 3 2 255\n" + std::string(6, '\x40'));
    testsupport::ToolRun run = runTool({"info", sample, other});
    EXPECT_EQ(infoHeaders(run.out), sample + ": XPM, 16 x 16, 8 bits per pixel, 256 bytes\n" + other +
                                        ": PGM, 3 x 2, 8 bits per pixel, 8 bytes\n");
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(XpmtoolInfo, ReadsStandardInputAsAnyOtherFile) {
    std::string ppm = fixture("stdin.ppm", "P6 4 3 255\n" + std::string(36, '\x40'));
    testsupport::RunSetup setup;
    setup.stdinPath = ppm;
    testsupport::ToolRun run = runTool({"info", "-"}, setup);
    EXPECT_EQ(run.out, "standard input: PPM, 4 x 3, 24 bits per pixel, 36 bytes; a file of 47 bytes\n");
    EXPECT_EQ(run.exitStatus, 0) << run.err;

    testsupport::ToolRun twice = runTool({"info", "-", "-"}, setup);
    EXPECT_EQ(twice.exitStatus, 2);
    EXPECT_EQ(twice.out, "");
}

TEST(XpmtoolInfo, ThePixelLimitApplies) {
    std::string big = fixture("big.xpm", "/* XPM */\"100000 100000 1 1\"");
    std::string png = fixture("big.png", testsupport::pngHeaderOnly(100000, 100000, 8, PNG_COLOR_TYPE_RGB));
    testsupport::ToolRun limited = runTool({"info", big, png});
    EXPECT_EQ(limited.out, big +
                               ":1:10: the image is 100000 x 100000 pixels, above the limit of 268435456 pixels; "
                               "--max-pixels N raises it\n" +
                               png +
                               ": the image is 100000 x 100000 pixels, above the limit of 268435456 pixels; "
                               "--max-pixels N raises it\n");
    EXPECT_EQ(limited.exitStatus, 1);
}

TEST(XpmtoolInfo, JsonGivesOneObjectPerFile) {
    // A name that needs escaping in JSON.
    std::string odd = fixture("we\"ird\\name.xpm", wholeXpm("/* XPM */", 3, 2, 300, 2));
    std::string png = fixture("j.png", wholePng(5, 7, 8, PNG_COLOR_TYPE_RGB));
    std::string pam = fixture("j.pam", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n" + std::string(4, '\x40'));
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
    // The header's fields; what an XPM file holds and the size are WhatAnXpmFileHolds'.
    auto header = [](nlohmann::json line) {
        for (const char *extra : {"colors", "charsPerPixel", "hotspot", "none", "keys", "extensions", "unknownColors",
                                  "unknownCount", "colorlessCodes", "fileBytes"})
            line.erase(extra);
        return line;
    };
    EXPECT_EQ(header(lines[0]), image(odd, "XPM", 3, 2, 32));
    EXPECT_EQ(header(lines[1]), image(png, "PNG", 5, 7, 24));
    EXPECT_EQ(header(lines[2]), image("-", "PAM", 2, 1, 16));
    EXPECT_EQ(lines[2]["fileBytes"], 50);
    EXPECT_EQ(lines[3], (nlohmann::json{{"file", notes}, {"error", kUnknown}}));
    EXPECT_EQ(lines[4], (nlohmann::json{{"file", missing}, {"error", "cannot open: No such file or directory"}}));
}

TEST(XpmtoolInfo, JsonStaysValidForANameThatIsNotUtf8) {
    std::string name = fixture("json-\xFF.xpm", "/* XPM */\"3 3 1 1\"");
    testsupport::ToolRun run = runTool({"info", "--json", name});
    // Stops here on empty output, which parse would answer with an exception instead of a readable
    // failure.
    ASSERT_FALSE(run.out.empty());
    nlohmann::json line = nlohmann::json::parse(run.out);
    std::string replaced = name;
    // JSON text has to be UTF-8, so the one stray byte comes back as the three bytes of the
    // replacement character. The name in the JSON is then no longer the name on disk.
    replaced.replace(replaced.find('\xFF'), 1, "\xEF\xBF\xBD");  // U+FFFD
    EXPECT_EQ(line["file"], replaced);
}

TEST(XpmtoolInfo, NamesTheCauseWhenAFileCannotBeOpened) {
    std::string good = fixture("good.xpm", smallXpm(2, 2));
    std::string missing = testsupport::scratchPath("missing.xpm");
    testsupport::ToolRun run = runTool({"info", missing, testsupport::scratchDir(), good});
    EXPECT_EQ(run.err, missing + ": cannot open: No such file or directory\n" + testsupport::scratchDir() +
                           ": cannot read: Is a directory\n");
    // The files after a failure are still reported.
    EXPECT_EQ(infoHeaders(run.out), good + ": XPM, 2 x 2, 8 bits per pixel, 8 bytes\n");
    EXPECT_EQ(run.exitStatus, 1);

    // Both streams into one file: each line where it belongs, standard output's lines
    // written out before an error line.
    testsupport::ToolRun merged = testsupport::runProgram(
        "/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&1", testsupport::toolPath(), "info", good, missing, good});
    EXPECT_EQ(infoHeaders(merged.out), good + ": XPM, 2 x 2, 8 bits per pixel, 8 bytes\n" + missing +
                                           ": cannot open: No such file or directory\n" + good +
                                           ": XPM, 2 x 2, 8 bits per pixel, 8 bytes\n");
}

TEST(XpmtoolInfo, UsageErrorsExitTwoAndHelpExitsZero) {
    // Only the first element spells out its type; the loop's element type is deduced from it, and
    // the bare braces after it convert to that. The cases are no command, a command without files,
    // an unknown command and an unknown option.
    for (auto args : {std::vector<std::string>{}, {"info"}, {"frobnicate", "a.xpm"}, {"--bogus", "info", "a.xpm"}}) {
        testsupport::ToolRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, 2) << (args.empty() ? "(no arguments)" : args[0]);
        EXPECT_NE(run.err, "");
    }
    for (auto args : {std::vector<std::string>{"--help"}, {"info", "--help"}}) {
        testsupport::ToolRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, 0);
        // Help that was asked for goes to standard output, unlike the messages for usage errors
        // above.
        EXPECT_NE(run.out.find("Usage:"), std::string::npos) << run.out;
    }
}

TEST(XpmtoolInfo, AFilterThatCannotBeLoadedIsAnError) {
    std::string good = fixture("good2.xpm", smallXpm(2, 2));
    std::string notLib = fixture("notalib.so", "not a library");
    testsupport::ToolRun run = runTool({"--filter", notLib, "info", good});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("cannot load the filter " + notLib), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(XpmtoolInfo, FilterOptionPicksTheLibrary) {
    std::string good = fixture("good3.xpm", smallXpm(2, 2));
    testsupport::ToolRun run = runTool({"--filter", XPMFILTER_LIBRARY_PATH, "info", good});
    EXPECT_EQ(infoHeaders(run.out), good + ": XPM, 2 x 2, 8 bits per pixel, 8 bytes\n");
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(XpmtoolInfo, NamesReachTheKernelAsUtf16) {
    // Two-, three- and four-byte UTF-8 (a surrogate pair in UTF-16), and a byte that is
    // no UTF-8 at all.
    std::string named = fixture("b\xC3\xBCld-\xE2\x82\xAC-\xF0\x9F\x8E\xA8.xpm", smallXpm(3, 3));
    std::string invalid = fixture("bad-\xFF.xpm", smallXpm(3, 3));
    // The edges of the forms: U+0800 (the first of three bytes), U+10000 (the first of
    // four, a surrogate pair in UTF-16), U+FFFF; and encoded surrogates, U+D800 and
    // U+DFFF, which are no UTF-8 and so reach the kernel byte by byte.
    std::vector<std::string> edges;
    for (const char *bytes : {"\xE0\xA0\x80", "\xF0\x90\x80\x80", "\xEF\xBF\xBF", "\xED\xA0\x80", "\xED\xBF\xBF"})
        edges.push_back(fixture(std::string("edge-") + bytes + ".xpm", smallXpm(3, 3)));
    testsupport::ToolRun run = runTool({"info", named, invalid, edges[0], edges[1], edges[2], edges[3], edges[4]});
    std::string expected =
        named + ": XPM, 3 x 3, 8 bits per pixel, 12 bytes\n" + invalid + ": XPM, 3 x 3, 8 bits per pixel, 12 bytes\n";
    for (const std::string &edge : edges) expected += edge + ": XPM, 3 x 3, 8 bits per pixel, 12 bytes\n";
    EXPECT_EQ(infoHeaders(run.out), expected);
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
    std::string good = fixture("installed.xpm", smallXpm(4, 1));
    testsupport::ToolRun run = testsupport::runProgram((prefix / "bin" / "xpmtool").string(), {"info", good});
    EXPECT_EQ(infoHeaders(run.out), good + ": XPM, 4 x 1, 8 bits per pixel, 4 bytes\n");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}

}  // namespace
