// keeps_test.cpp: xpmtool keeps what an XPM file held: converted to XPM, a table of files
// and the icons of fvwm-icons read back by libXpm with the same XpmImage and XpmInfo;
// --hotspot and --name; the warnings of what an output cannot keep.
#include "support/libxpm_file.h"
#include "support/test_support.h"
#include "tool_runner.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::expectSameAsLibXpmSees;
using testsupport::fixture;
using testsupport::LibXpmFile;
using testsupport::readFile;
using testsupport::runTool;
using testsupport::scratchPath;
using testsupport::ToolRun;

// An XPM file of the lines, after its header and name.
std::string xpm(const std::string &name, const std::vector<std::string> &lines) {
    // The lines bring their own quotation marks, and each but the last gets a comma. A comment
    // passed as a line would get one too, which is why the "comments" case below writes its file
    // out in full.
    std::string text = "/* XPM */\nstatic char *" + name + "[] = {\n";
    for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
    return text + "};\n";
}

// 300 colors at 2 characters per pixel, each pixel its own color, one of them None.
std::string manyColors() {
    // The numbers must match what the loops produce: 20 x 15 pixels, 300 color lines, 2 characters
    // per code.
    std::vector<std::string> lines{"\"20 15 300 2\""};
    std::string row;
    // Two base-26 digits from a to z: 0 is "aa", 7 is "ah" and 299 is "ln". Distinct codes are
    // certain up to 26 * 26 = 676.
    auto code = [](int k) { return std::string{static_cast<char>('a' + k / 26), static_cast<char>('a' + k % 26)}; };
    for (int k = 0; k < 300; ++k) {
        char spec[16];
        // The largest product, 299 * 40503 = 12,110,397, is below 0xFFFFFF, so the remainder
        // changes nothing and the 300 values stay distinct. Color 1 is #009E37.
        std::snprintf(spec, sizeof spec, "#%06X", k * 40503 % 0xFFFFFF);
        lines.push_back("\"" + code(k) + (k == 7 ? " c None" : std::string(" c ") + spec) + "\"");
    }
    for (int y = 0; y < 15; ++y) {
        std::string line;
        // The number runs from 0 to 299 over the image, so each color line is used by exactly one
        // pixel and none could be dropped as unused.
        for (int x = 0; x < 20; ++x) line += code(y * 20 + x);
        lines.push_back("\"" + line + "\"");
    }
    return xpm("many", lines);
}

TEST(XpmtoolKeeps, WhatAnXpmFileHeld) {
    // Each text exercises something a plain pixel copy would lose, such as color names of two
    // words, keys other than c, a space as a pixel code, extension data or comments.
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"theme keys", xpm("theme", {"\"4 2 3 1\"", "\"a c #aabbcc s active_color_1\"", "\"b c None s background\"",
                                     "\"c c sandy brown m white g4 black g gray s shadow\"", "\"abca\"", "\"cbaa\""})},
        {"a hotspot", xpm("cursor", {"\"3 1 2 1 2 0\"", "\". c black\"", "\"  c None\"", "\". .\""})},
        {"extensions",
         xpm("bsd", {"\"2 1 2 1 XPMEXT\"", "\"x c #FF0000\"", "\"y c Red\"", "\"xy\"", "\"XPMEXT copyright\"",
                     "\"(c) its authors\"", "\"XPMEXT other two\"", "\"XPMENDEXT\""})},
        {"comments",
         "/* XPM */\nstatic char *c[] = {\n/* columns rows colors chars-per-pixel */\n\"1 1 1 1\",\n"
         "/* the colors */\n\"a c #123456\",\n/* pixels */\n\"a\"\n};\n"},
        {"many colors", manyColors()},
        {"an unknown name", xpm("odd", {"\"2 1 2 1\"", "\"a c nosuchcolor\"", "\"b c #F00\"", "\"ab\""})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same two file names serve each case in turn, so a case must finish its reading
        // before the next one starts.
        const std::string in = fixture("kept-in.xpm", c.text);
        const std::string out = scratchPath("kept-out.xpm");
        ToolRun run = runTool({"convert", "--quiet", in, out});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // Both files go through the same reader, which makes the comparison one of what libXpm
        // sees and not of the text, whose layout may differ.
        LibXpmFile before(in), after(out);
        ASSERT_EQ(before.status, XpmSuccess);
        ASSERT_EQ(after.status, XpmSuccess) << readFile(out);
        expectSameAsLibXpmSees(before, after);
        // The array name is the input's, not OUT's.
        const std::string header = c.text.substr(0, c.text.find('['));
        EXPECT_EQ(readFile(out).substr(0, header.size()), header);
    }
}

// Every icon of fvwm-icons, converted in one batch to XPM, reads back in libXpm as it did.
TEST(XpmtoolKeeps, TheIconsOfFvwmIcons) {
    const fs::path dir = "/usr/share/pixmaps/fvwm";
    ASSERT_TRUE(fs::is_directory(dir)) << "fvwm-icons is not installed";
    // The order matters further down: the output directory is the third argument from the end of
    // this list, and the loop finds it as args[first - 3]. Options added after it would shift
    // that.
    std::vector<std::string> args{"convert", "--quiet", "-j", "4", "-o", testsupport::freshDir("fvwm-kept"),
                                  "--to",    "xpm"};
    // Marks where the input files begin; what comes before are the command and its options.
    const std::size_t first = args.size();
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".xpm") args.push_back(entry.path().string());
    ASSERT_GT(args.size() - first, 300u);
    // libXpm reads every one of them; xpmtool refuses those of codes it does not read.
    ToolRun run = runTool(args);
    // The exit status is not asserted, because some icons may be refused. The count of compared
    // files takes its place.
    std::size_t compared = 0;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string out = args[first - 3] + "/" + fs::path(args[i]).filename().string();
        // A refused icon leaves no output and is passed over; the minimum after the loop keeps
        // this from hiding a wholesale failure.
        if (!fs::exists(out)) continue;
        SCOPED_TRACE(args[i]);
        LibXpmFile before(args[i]), after(out);
        ASSERT_EQ(before.status, XpmSuccess);
        ASSERT_EQ(after.status, XpmSuccess);
        expectSameAsLibXpmSees(before, after);
        ++compared;
    }
    // The tool's messages are printed on failure, since they tell which icons were refused.
    EXPECT_GE(compared, 300u) << run.err;
}

TEST(XpmtoolKeeps, HotspotAndNameAsAsked) {
    const std::string in =
        fixture("hot-in.xpm", xpm("hot", {"\"3 1 2 1 2 0\"", "\". c black\"", "\"  c None\"", "\". .\""}));
    const std::string out = scratchPath("hot-out.xpm");
    // The input's hotspot is (2, 0), so (0, 0) shows that the option replaces it.
    ASSERT_EQ(runTool({"convert", "--hotspot", "0,0", "--name", "arrow_2", in, out}).exitStatus, 0);
    {
        LibXpmFile file(out);
        ASSERT_EQ(file.status, XpmSuccess);
        // The mask is what tells a hotspot at (0, 0) from none at all; the coordinates alone would
        // be 0 in a zeroed structure too.
        EXPECT_NE(file.info.valuemask & XpmHotspot, 0u);
        EXPECT_EQ(file.info.x_hotspot, 0u);
        EXPECT_EQ(file.info.y_hotspot, 0u);
    }
    EXPECT_NE(readFile(out).find("static char *arrow_2[] = {"), std::string::npos);
    // The input still has its hotspot, so a cleared mask in the new output can only come from
    // "none".
    ASSERT_EQ(runTool({"convert", "--hotspot", "none", in, out}).exitStatus, 0);
    {
        LibXpmFile file(out);
        ASSERT_EQ(file.status, XpmSuccess);
        EXPECT_EQ(file.info.valuemask & XpmHotspot, 0u);
    }
    // Standard output takes the name too; a PNG input gets a hotspot.
    ToolRun piped = runTool({"convert", "--name", "piped", "--to", "xpm", in, "-"});
    EXPECT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_NE(piped.out.find("static char *piped[] = {"), std::string::npos);
    const std::string png = scratchPath("hot.png");
    // The detour through PNG drops the hotspot, so the one read below must come from the option of
    // the second run.
    ASSERT_EQ(runTool({"convert", "--quiet", in, png}).exitStatus, 0);
    ASSERT_EQ(runTool({"convert", "--hotspot", "1,0", png, out}).exitStatus, 0);
    LibXpmFile file(out);
    ASSERT_EQ(file.status, XpmSuccess);
    EXPECT_EQ(file.info.x_hotspot, 1u);
    // Words that are no hotspot or no C identifier are usage errors.
    for (const std::vector<std::string> &bad : {std::vector<std::string>{"--hotspot", "1"},
                                                {"--hotspot", "-1,2"},
                                                {"--hotspot", "a,b"},
                                                {"--name", "2nd"},
                                                {"--name", "a-b"}})
        EXPECT_EQ(runTool({"convert", bad[0], bad[1], in, out}).exitStatus, 2) << bad[0] << " " << bad[1];
}

// What an output cannot keep is a warning, which --quiet keeps; it names what the file
// held of it, and a file of pixels and c keys alone gets none.
TEST(XpmtoolKeeps, WhatAnOutputCannotKeepIsAWarning) {
    const struct {
        const char *name;
        std::vector<std::string> lines;
        // The middle of the expected warning, verb included: "is" for a single thing, "are" for
        // several. The hotspot comes first, then the keys, then the extensions.
        std::string lost;  // "" when nothing is lost
    } cases[] = {
        {"hotspot-s",
         {"\"2 1 2 1 1 0\"", "\"a c red s active_color_1\"", "\"b c #0000FF\"", "\"ab\""},
         "its hotspot and the s key of its color lines are"},
        {"s-none",
         {"\"2 1 2 1\"", "\"a c None s None\"", "\"b c #0000FF\"", "\"ab\""},
         "the s key of its color lines is"},
        {"keys-ext",
         {"\"2 1 2 1 XPMEXT\"", "\"a c red m white g4 black\"", "\"b c #0000FF s b\"", "\"ab\"", "\"XPMEXT copyright\"",
          "\"XPMENDEXT\""},
         "the m, g4 and s keys of its color lines and its extensions are"},
        {"keys",
         {"\"2 1 2 1\"", "\"a c red m white\"", "\"b c #0000FF s b\"", "\"ab\""},
         "the m and s keys of its color lines are"},
        {"ext",
         {"\"2 1 2 1 XPMEXT\"", "\"a c red\"", "\"b c #0000FF\"", "\"ab\"", "\"XPMEXT copyright\"", "\"XPMENDEXT\""},
         "its extensions are"},
        {"hotspot", {"\"2 1 2 1 0 0\"", "\"a c red\"", "\"b c #0000FF\"", "\"ab\""}, "its hotspot is"},
        {"pixels", {"\"2 1 2 1\"", "\"a c red\"", "\"b c #0000FF\"", "\"ab\""}, ""},
    };
    for (const auto &c : cases) {
        // The case name is part of the path, and the path opens the warning, so the expected text
        // is built from in.
        const std::string in = fixture(std::string("lossy-") + c.name + ".xpm", xpm("lossy", c.lines));
        for (const char *to : {"png", "ppm"}) {
            SCOPED_TRACE(std::string(c.name) + " to " + to);
            const std::string out = scratchPath(std::string("lossy-") + c.name + "." + to);
            ToolRun run = runTool({"convert", "--quiet", in, out});
            // A loss is reported but does not make the conversion fail.
            EXPECT_EQ(run.exitStatus, 0);
            // The whole of standard error is compared, so a second message or a missing newline
            // fails as well. For "ext" to PNG, the text after the path is ": warning: its
            // extensions are not kept: a PNG file holds pixels alone".
            EXPECT_EQ(run.err, c.lost.empty()
                                   ? std::string()
                                   : in + ": warning: " + c.lost + " not kept: a " +
                                         (std::string(to) == "png" ? "PNG" : "PNM") + " file holds pixels alone\n");
        }
    }
    // The output is an XPM file this time, which could hold an s key. The loss comes from
    // squeezing three colors into two, after which the entries no longer match the input's color
    // lines.
    ToolRun merged = runTool({"convert", "--quiet", "--colors", "2",
                              fixture("three.xpm", xpm("three", {"\"3 1 3 1\"", "\"a c red s one\"", "\"b c #0000FF\"",
                                                                 "\"c c #00FF00\"", "\"abc\""})),
                              scratchPath("merged.xpm")});
    EXPECT_EQ(merged.exitStatus, 0);
    // Only this part of the message is searched for, so the path in front of it does not matter
    // here.
    EXPECT_NE(merged.err.find("warning: --colors 2 merged its colors: the codes and key texts of its color lines are "
                              "not kept"),
              std::string::npos)
        << merged.err;
}

}  // namespace
