// faults_test.cpp: xpmtool names each fault of a broken XPM file with its line and
// column (info, info --json, convert), and --strict fails where a conversion would
// change what a file shows.
#include "host/png_files.h"
#include "host/tool_runner.h"
#include "support/save_host.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::fixture;
using testsupport::runTool;
using testsupport::scratchPath;

const std::string kHead = "/* XPM */\nstatic char *x[] = {\n";

// One broken file and what the tool must say about it. The same reason, place and sentence serve
// info, info --json and convert, so a wording change in the tool is followed in one spot.
struct FaultCase {
    const char *name;
    std::string text;
    // Extra arguments, put between the subcommand and the path; empty for a plain run.
    std::vector<std::string> options;
    // Compared only with the "reason" member of the JSON output; the plain text output does not
    // carry it.
    const char *reason;
    // Both count from 1, and the column counts blanks and the opening quote of the source line. In
    // nocolors.xpm two blanks precede the quote, hence column 3; in unknown.xpm the line "bxa" has
    // its quote in column 1 and b in column 2, so x is at 3.
    uint32_t line, column;
    const char *sentence;
};

// Each fault in a small file; lines 1 and 2 are the comment and the declaration, the
// values string is line 3.
// clang-format off
const FaultCase kFaults[] = {
    {"short.xpm", kHead + "\"3 2 2 1\",\n\"a c red\",\n\"b c blue\",\n\"abb\",\n\"ba\",\n};\n", {}, "short row", 7, 4,
     "row 2 has 2 of 3 pixels"},
    {"unknown.xpm", kHead + "\"3 2 2 1\",\n\"a c red\",\n\"b c blue\",\n\"abb\",\n\"bxa\",\n};\n", {}, "unknown code",
     7, 3, "row 2, pixel 2: no color line defines the code \"x\""},
    {"unknown2.xpm", kHead + "\"2 1 2 2\",\n\"aa c red\",\n\"bb c blue\",\n  \"aaab\"\n};\n", {}, "unknown code", 6, 6,
     "row 1, pixel 2: no color line defines the code \"ab\""},
    {"missing.xpm", kHead + "\"3 3 2 1\",\n\"a c red\",\n\"b c blue\",\n\"abb\",\n\"bba\"\n};\n", {}, "missing rows", 9,
     1, "the file ends after 2 of 3 rows"},
    {"negative.xpm", kHead + "\"-3 2 2 1\",\n", {}, "values", 3, 1,
     "unsupported XPM file: its values string gives a negative width or height"},
    {"nocolors.xpm", kHead + "  \"3 2 0 1\",\n", {}, "values", 3, 3, "the values string \"3 2 0 1\" gives no colors"},
    {"word.xpm", kHead + "\"2 1 2 1\",\n\"a c red\",\n\"b blue c red\",\n\"ab\"\n};\n", {}, "color line", 5, 4,
     "the word \"blue\" of a color line stands before its first key (c, m, g4, g or s)"},
    {"nokey.xpm", kHead + "\"2 1 2 1\",\n\"a c red\",\n\"b \",\n\"ab\"\n};\n", {}, "color line", 5, 4,
     "a color line without a key (c, m, g4, g or s)"},
    {"cut.xpm", kHead + "\"2 1 2 1\",\n\"a c red\",\n\"b c", {}, "file ends", 5, 5, "the file ends in its color lines"},
    {"large.xpm", kHead + "\"3 2 2 1\",\n\"a c red\",\n\"b c blue\",\n\"abb\",\n\"bba\"\n};\n", {"--max-pixels", "5"},
     "limit", 3, 1, "the image is 3 x 2 pixels, above the limit of 5 pixels; --max-pixels N raises it"},
    {"wide.xpm", kHead + "\"1 1 1 8\",\n\"abcdefgh c red\",\n\"abcdefgh\"\n};\n", {}, "format", 3, 1,
     "unsupported XPM file: its pixel codes have 8 or more characters (or fewer than 1); xpmfilter reads codes of "
     "1 to 7"},
    // By the filter's rules a row needs its comma: without one the next row is read as
    // the rest of this one's line, and the rows run out.
    {"rules-short.xpm", kHead + "\"3 2 2 1\",\n\"a c red\",\n\"b c blue\",\n\"abb\",\n\"b\"\n};\n", {"--filter-rules"},
     "short row", 7, 3, "row 2 has 1 of 3 pixels"},
    {"rules-missing.xpm", kHead + "\"3 2 2 1\",\n\"a c red\",\n\"b c blue\",\n\"abb\"\n\"bba\"\n};\n",
     {"--filter-rules"}, "missing rows", 9, 1, "the file ends after 1 of 2 rows"},
};
// clang-format on

std::string placed(const std::string &path, const FaultCase &c) {
    // Builds the whole expected output, closing newline included, such as "<path>:7:4: row 2 has 2
    // of 3 pixels". Callers compare for equality, so a second message or a stray warning fails the
    // case too.
    return path + ":" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": " + c.sentence + "\n";
}

// Runs each case three times: info, info --json, then convert. The sentence is expected on
// standard output from info but on standard error from convert, and the exit status is 1 each
// time.
TEST(XpmtoolFaults, InfoAndConvertNameEachFaultWithItsPlace) {
    for (const FaultCase &c : kFaults) {
        SCOPED_TRACE(c.name);
        const std::string path = fixture(c.name, c.text);
        std::vector<std::string> args{"info"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        const testsupport::ToolRun info = runTool(args);
        EXPECT_EQ(info.exitStatus, 1);
        {
            EXPECT_EQ(info.out, placed(path, c));
            // Goes in right after the subcommand, which leaves the case's options and the path in
            // their order: info --json --max-pixels 5 <path>.
            args.insert(args.begin() + 1, "--json");
            const testsupport::ToolRun json = runTool(args);
            EXPECT_EQ(json.exitStatus, 1);
            // With exceptions switched off, malformed output gives a discarded value, which is not
            // an object. The assertion below then prints the raw text; being an ASSERT, it also
            // ends the test, so later cases do not run.
            const nlohmann::json line = nlohmann::json::parse(json.out, nullptr, false);
            ASSERT_TRUE(line.is_object()) << json.out;
            // The defaults passed to value() stand in for a missing member, which then shows as a
            // mismatch instead of an exception.
            EXPECT_EQ(line.value("reason", ""), c.reason);
            EXPECT_EQ(line.value("line", 0u), c.line);
            EXPECT_EQ(line.value("column", 0u), c.column);
            EXPECT_EQ(line.value("error", ""), c.sentence);
        }

        std::vector<std::string> convert{"convert"};
        convert.insert(convert.end(), c.options.begin(), c.options.end());
        convert.push_back(path);
        convert.push_back(scratchPath("fault-out.png"));
        const testsupport::ToolRun converted = runTool(convert);
        EXPECT_EQ(converted.exitStatus, 1);
        EXPECT_EQ(converted.err, placed(path, c));
    }
}

// --strict: what a conversion would change fails it, each with its own sentence, and
// nothing is written; without it the same conversions pass with a warning or a note.
TEST(XpmtoolFaults, StrictRefusesEveryChangeOfPixels) {
    testsupport::Rgba many{20, 20, {}};
    // Red takes the low byte of i and green the high one, so no two pixels share a color: 255
    // gives (255, 0), 256 gives (0, 1) and 399 gives (143, 1). That makes exactly the 400 colors
    // the refusals quote, more than either 16 or 256.
    for (uint32_t i = 0; i < 400; ++i)
        many.pixels.insert(many.pixels.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 7, 255});
    const std::string manyPng = scratchPath("strict-many.png");
    testsupport::writeTestPng(manyPng, many, false);
    // Both pixels have the same red, green and blue and differ only in alpha, so transparency is
    // all that a conversion could change.
    const testsupport::Rgba glow{2, 1, {10, 20, 30, 255, 10, 20, 30, 100}};
    const std::string glowPng = scratchPath("strict-glow.png");
    testsupport::writeTestPng(glowPng, glow, true);
    // The first pixel is opaque and has exactly the color that the --direct refusal names; the
    // second is an ordinary color.
    const testsupport::Rgba noneColor{2, 1, {178, 192, 220, 255, 1, 2, 3, 255}};
    const std::string nonePng = scratchPath("strict-none.png");
    testsupport::writeTestPng(nonePng, noneColor, false);
    const std::string bogus =
        fixture("strict-bogus.xpm", kHead + "\"2 1 2 1\",\n\"a c bogus\",\n\"b c red\",\n\"ab\"\n};\n");
    // Code a has only an s key, so its line holds no color at all, unlike the bogus file, whose c
    // key holds an unknown name.
    const std::string edge =
        fixture("strict-edge.xpm", kHead + "\"2 1 2 1\",\n\"a s edge\",\n\"b c red\",\n\"ab\"\n};\n");
    struct Case {
        std::string in;
        std::vector<std::string> options;
        std::string out;
        std::string refusal;
    };
    // The translucent picture comes twice, with and without --colors, and must give the same
    // refusal both times.
    const Case cases[] = {
        {manyPng, {"--colors", "16"}, "strict-many16.png", "--strict refuses to reduce 400 colors to 16"},
        {manyPng, {"--colors", "256"}, "strict-many.xpm", "--strict refuses to reduce 400 colors to 256"},
        {glowPng,
         {},
         "strict-glow.xpm",
         "--strict refuses to make translucent pixels transparent or opaque, as an XPM file needs"},
        {glowPng,
         {"--colors", "8"},
         "strict-glow8.xpm",
         "--strict refuses to make translucent pixels transparent or opaque, as an XPM file needs"},
        {nonePng,
         {"--direct"},
         "strict-none.xpm",
         "--strict refuses to move opaque pixels of 178, 192, 220 to 178, 192, 221, as the contract's writer "
         "needs (it holds that color as None)"},
        {bogus, {}, "strict-bogus.png", "--strict refuses 1 color that X11 does not know: \"bogus\""},
        {edge, {}, "strict-edge.png", "--strict refuses a file where the color line of a gives no color X11 can use"},
    };
    // Each case first runs without --strict and must pass, which shows that the failure afterwards
    // comes from the option alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal);
        const std::string out = scratchPath(c.out);
        std::remove(out.c_str());
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {c.in, out});
        EXPECT_EQ(runTool(args).exitStatus, 0);
        // The plain run was free to write this file; left in place, it would make the check below
        // report output that the strict run never wrote.
        std::remove(out.c_str());
        args.insert(args.begin() + 1, "--strict");
        const testsupport::ToolRun strict = runTool(args);
        EXPECT_EQ(strict.exitStatus, 1);
        // A refusal concerns the whole file, so only the path precedes it, without the line and
        // column that placed() adds.
        EXPECT_EQ(strict.err, c.in + ": " + c.refusal + "\n");
        EXPECT_FALSE(testsupport::fileExists(out)) << "written under --strict";
    }
    // info reads an XPM file whole: --strict fails it for its unknown colors too.
    EXPECT_EQ(runTool({"info", bogus}).exitStatus, 0);
    // As with faults, info reports the refusal on standard output, where convert uses standard
    // error.
    const testsupport::ToolRun info = runTool({"info", "--strict", bogus});
    EXPECT_EQ(info.exitStatus, 1);
    EXPECT_EQ(info.out, bogus + ": --strict refuses 1 color that X11 does not know: \"bogus\"\n");
    // info names the codes of the lines that give no color, and --strict fails them.
    EXPECT_NE(runTool({"info", edge}).out.find(", no color X11 can use for \"a\";"), std::string::npos);
    // The braces build a JSON array of one string, so the member must be ["a"] and not the bare
    // string "a".
    EXPECT_EQ(nlohmann::json::parse(runTool({"info", "--json", edge}).out)["colorlessCodes"], (nlohmann::json{"a"}));
    EXPECT_EQ(runTool({"info", "--strict", edge}).exitStatus, 1);
    // A conversion that changes nothing passes.
    const std::string exact = fixture("strict-exact.xpm", testsupport::kRedBlueXpm);
    // Guards the other direction: a tool that refused everything under --strict would pass all the
    // checks above but not this one.
    EXPECT_EQ(runTool({"convert", "--strict", exact, scratchPath("strict-exact.png")}).exitStatus, 0);
}

}  // namespace
