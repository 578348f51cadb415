// tree_test.cpp: batches over folder trees: outputs at their paths below the folder
// named, the same name in two folders, files that are no image left out, a loop of
// links, outputs beside their sources, --in-place and --dry-run.
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::runTool;
using testsupport::ToolRun;
using testsupport::writeFile;

// A small XPM icon.
const std::string kIcon = "/* XPM */\nstatic char *x[] = {\n\"2 1 2 1\",\n\". c red\",\n\"# c blue\",\n\".#\"\n};\n";

// Two themes with the same file names, a subfolder, a theme's text files and a link
// from a subfolder back to its theme:
//   themes/A/dframe.xpm  themes/A/themerc  themes/A/parts/close.xpm  themes/A/parts/up -> ..
//   themes/B/dframe.xpm  themes/B/README   themes/B/broken.xpm (no image: fails by its name)
std::string themes(const std::string &name) {
    const std::string root = testsupport::freshDir(name) + "/themes";
    fs::create_directories(root + "/A/parts");
    fs::create_directories(root + "/B");
    for (const char *icon : {"A/dframe.xpm", "A/parts/close.xpm", "B/dframe.xpm"}) writeFile(root + "/" + icon, kIcon);
    writeFile(root + "/A/themerc", "Look=flat\n");
    writeFile(root + "/B/README", "A theme.\n");
    writeFile(root + "/B/broken.xpm", "not an image\n");
    fs::create_directory_symlink("..", root + "/A/parts/up");
    return root;
}

// The files below dir, as paths relative to it, sorted; links not followed.
std::vector<std::string> filesBelow(const std::string &dir) {
    std::vector<std::string> files;
    if (!fs::exists(dir)) return files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory() || e.is_symlink()) files.push_back(e.path().lexically_relative(dir).string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(XpmtoolTree, ConvertsFoldersWithTheirPaths) {
    struct Case {
        const char *what;
        std::vector<std::string> args;  // after "convert"; @ is the themes folder, ^ the scratch folder
        int status;
        std::string out;                   // standard output, @ and ^ as above
        std::string errHas;                // a part of standard error
        std::vector<std::string> written;  // the new files below the scratch folder
    };
    const std::string skipped = "; left out 2 files that are no images, 1 link to a folder (--follow-links follows it)";
    const std::vector<Case> cases = {
        {"a tree into a folder: the same name in two themes, the broken one fails, text files left out",
         {"-r", "-o", "^/out", "--to", "png", "@"},
         1,
         "converted 3 of 4 files into ^/out" + skipped + "\n",
         "1 of 4 files failed:\n  @/B/broken.xpm: unknown image format",
         {"out/A/dframe.png", "out/A/parts/close.png", "out/B/dframe.png"}},
        {"a folder without -r: its own files only",
         {"-o", "^/out", "--to", "png", "@/A"},
         0,
         "converted 1 of 1 file into ^/out; left out 1 file that is no image\n",
         "",
         {"out/dframe.png"}},
        {"links followed: the loop back to A is entered once",
         {"-r", "--follow-links", "-o", "^/out", "--to", "png", "@/A"},
         0,
         "converted 2 of 2 files into ^/out; left out 1 file that is no image, 1 folder reached again through a link\n",
         "",
         {"out/dframe.png", "out/parts/close.png"}},
        {"beside the sources",
         {"--beside", "--to", "png", "-r", "-j", "2", "@/A"},
         0,
         "converted 2 of 2 files beside their sources; left out 1 file that is no image, 1 link to a folder "
         "(--follow-links follows it)\n",
         "",
         {"themes/A/dframe.png", "themes/A/parts/close.png"}},
        {"beside, in the same format: refused without --in-place",
         {"--beside", "--to", "xpm", "@/A/dframe.xpm"},
         1,
         "converted 0 of 1 file beside its source\n",
         "@/A/dframe.xpm: not converted: its output is the file itself; --in-place replaces it by its conversion",
         {}},
        {"a dry run lists and writes nothing, not even the folder",
         {"--dry-run", "-r", "-o", "^/out", "--to", "png", "@/A"},
         0,
         "@/A/dframe.xpm -> ^/out/dframe.png\n@/A/parts/close.xpm -> ^/out/parts/close.png\n"
         "would convert 2 of 2 files into ^/out; left out 1 file that is no image, 1 link to a folder "
         "(--follow-links follows it)\n",
         "",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = themes("tree");
        const std::string scratch = fs::path(root).parent_path().string();
        auto expand = [&](std::string text) {
            for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
            for (std::size_t at; (at = text.find('^')) != std::string::npos;) text.replace(at, 1, scratch);
            return text;
        };
        const std::vector<std::string> before = filesBelow(scratch);
        std::vector<std::string> args{"convert"};
        for (const std::string &a : c.args) args.push_back(expand(a));
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        EXPECT_EQ(run.out, expand(c.out));
        EXPECT_NE(run.err.find(expand(c.errHas)), std::string::npos) << run.err;
        std::vector<std::string> written;
        for (const std::string &file : filesBelow(scratch))
            if (std::find(before.begin(), before.end(), file) == before.end()) written.push_back(file);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(readFile(root + "/A/dframe.xpm"), kIcon) << "a source is never replaced unasked";
    }
}

TEST(XpmtoolTree, InPlaceReplacesEachFileByItsConversionAtomically) {
    const std::string root = themes("in-place");
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(root + "/A/dframe.xpm", mode);
    auto inode = [](const std::string &path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t before = inode(root + "/A/dframe.xpm");
    const ToolRun run = runTool({"convert", "--in-place", "--to", "xpm", "-r", root + "/A"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "converted 2 of 2 files beside their sources; left out 1 file that is no image, 1 link to a "
              "folder (--follow-links follows it)\n");
    // A new file renamed over the old one, which holds the same image.
    EXPECT_NE(inode(root + "/A/dframe.xpm"), before);
    EXPECT_EQ(runTool({"convert", "--to", "ppm", root + "/A/dframe.xpm", "-"}).out,
              runTool({"convert", "--to", "ppm", root + "/B/dframe.xpm", "-"}).out);
    EXPECT_EQ(fs::status(root + "/A/dframe.xpm").permissions(), mode) << "the replacement keeps the file's mode";
    // Nothing beside them but the files that were there: no temporary file is left.
    EXPECT_EQ(filesBelow(root + "/A"),
              (std::vector<std::string>{"dframe.xpm", "parts/close.xpm", "parts/up", "themerc"}));
    // A PNG beside its XPM source: the XPM keeps its name for itself, and the PNG
    // (whose output it would be) is refused.
    ASSERT_EQ(runTool({"convert", root + "/B/dframe.xpm", root + "/B/dframe.png"}).exitStatus, 0);
    const ToolRun both = runTool({"convert", "--in-place", "--to", "xpm", root + "/B"});
    EXPECT_EQ(both.exitStatus, 1);
    EXPECT_NE(both.err.find(root + "/B/dframe.png: not converted: " + root +
                            "/B/dframe.xpm, its output, is an input "
                            "of the batch"),
              std::string::npos)
        << both.err;
}

TEST(XpmtoolTree, TreeOptionsOutsideABatchAreUsageErrors) {
    const ToolRun run = runTool({"convert", "-r", "a.xpm", "a.png"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err,
              "-r, --follow-links and --dry-run belong to a batch: convert -o DIR --to FORMAT, or --beside "
              "--to FORMAT, and the files and folders to convert\n");
    EXPECT_EQ(runTool({"convert", "--beside", "-o", "out", "--to", "png", "a.xpm"}).exitStatus, 2);
}

}  // namespace
