// convert_batch_test.cpp: xpmtool convert over many files: outputs in the folder under
// their own names, the same files from one worker or several, the summary of failures,
// the progress line on a terminal only and blanked by a signal, --colors through libimagequant (libXpm as the
// oracle of "every reader opens it"; palette inputs of more colors than asked included)
// and the warning for the direct-color layout.
#include "host/tool_runner.h"
#include "support/test_support.h"

#include <X11/xpm.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::fixture;
using testsupport::readFile;
using testsupport::runTool;
using testsupport::scratchPath;
using testsupport::ToolRun;

const std::string kSmall =
    "/* XPM */\nstatic char *s[] = {\n\"3 2 2 1\",\n\". c #FF0000\",\n\"# c blue\",\n"
    "\".#.\",\n\"#.#\"\n};\n";

// A P6 image of width x height in which (nearly) every pixel has its own color.
std::string manyColorsPpm(int width, int height) {
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ppm += {static_cast<char>(x * 255 / width), static_cast<char>(y * 255 / height),
                    static_cast<char>((x * 7 + y * 13) & 0xFF)};
    return ppm;
}

// A fresh, empty folder in the scratch directory.
std::string freshDir(const std::string &name) {
    std::string dir = scratchPath(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

struct Batch {
    std::vector<std::string> inputs;
    std::vector<std::string> failures;  // the sentences the summary must list, in order
    int converted = 0;
};

// Good files, each kind of failure, and two inputs that want one output name.
Batch mixedBatch() {
    std::string dir = freshDir("mixed");
    fs::create_directories(dir + "/other");
    auto file = [&](const std::string &name, const std::string &bytes) {
        std::string path = dir + "/" + name;
        testsupport::writeFile(path, bytes);
        return path;
    };
    Batch b;
    b.inputs = {file("a.xpm", kSmall),
                file("corrupt.xpm", "/* XPM */\n\"2 2 1 1\",\n\". c red\",\n\"..\",\n\".x\"\n"),
                file("b.ppm", "P6 1 1 255\n\x01\x02\x03"),
                file("notes.xpm", "just notes\n"),
                dir + "/missing.xpm",
                file("picture.gif", "GIF89a"),
                file("other/a.xpm", kSmall),
                file("c.xpm", kSmall)};
    b.failures = {b.inputs[1] + ":5:3: row 2, pixel 2: no color line defines the code \"x\"",
                  b.inputs[3] + ": unknown image format", b.inputs[4] + ": cannot open",
                  b.inputs[5] + ": unknown image format", b.inputs[6] + ": not converted: "};
    b.converted = 3;
    return b;
}

TEST(XpmtoolBatch, ConvertsIntoTheFolderAndSummarizesFailuresAlikeForAnyNumberOfWorkers) {
    Batch b = mixedBatch();
    std::vector<std::string> firstRun;
    for (const char *jobs : {"1", "3", "16"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        std::string out = scratchPath(std::string("out-j") + jobs);  // created by the tool
        fs::remove_all(out);
        std::vector<std::string> args{"convert", "-o", out, "--to", "png", "-j", jobs};
        args.insert(args.end(), b.inputs.begin(), b.inputs.end());
        ToolRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, "converted 3 of 8 files into " + out + "\n");
        // The failures, in input order, each with its cause; nothing else.
        std::vector<std::string> lines;
        for (std::size_t at = 0, nl; (nl = run.err.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(run.err.substr(at, nl - at));
        ASSERT_EQ(lines.size(), b.failures.size() + 1) << run.err;
        EXPECT_EQ(lines[0], "5 of 8 files failed:");
        for (std::size_t i = 0; i < b.failures.size(); ++i)
            EXPECT_EQ(lines[i + 1].rfind("  " + b.failures[i], 0), 0u) << lines[i + 1];
        EXPECT_NE(run.err.find(out + "/a.png is already the output of " + b.inputs[0]), std::string::npos);

        std::vector<std::string> written;
        for (const char *name : {"a.png", "b.png", "c.png"}) written.push_back(readFile(out + "/" + name));
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto &e : fs::directory_iterator(out)) ++entries;
        EXPECT_EQ(entries, 3u) << "no temporary or failed file is left in the folder";
        if (firstRun.empty()) {
            firstRun = written;
        } else {
            EXPECT_EQ(written, firstRun) << "workers write the same files as one process";
        }
    }
    // What was written is the image: back to XPM and compared with the source's pixels.
    std::string back = scratchPath("back.ppm");
    ASSERT_EQ(runTool({"convert", scratchPath("out-j3/a.png"), back}).exitStatus, 0);
    const std::string red("\xFF\0\0", 3), blue("\0\0\xFF", 3);
    EXPECT_EQ(readFile(back), "P6\n3 2\n255\n" + red + blue + red + blue + red + blue);
}

// Runs xpmtool with standard output and standard error on a pseudo-terminal; what it
// printed there, and its wait status. Once the terminal shows stopAt (when not empty),
// the tool gets SIGTERM.
std::pair<int, std::string> runOnTerminal(const std::vector<std::string> &args, const std::string &stopAt = "") {
    std::vector<std::string> store{XPMTOOL_PATH};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return {-1, ""};
    }
    std::string text;
    char buf[4096];
    bool stopped = stopAt.empty();
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
            if (!stopped && text.find(stopAt) != std::string::npos) stopped = kill(pid, SIGTERM) == 0;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the tool has exited and closed the terminal
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    return {status, text};
}

TEST(XpmtoolBatch, ShowsProgressOnATerminalOnly) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 5; ++i) inputs.push_back(fixture("progress" + std::to_string(i) + ".xpm", kSmall));
    for (const char *jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        std::vector<std::string> args{"convert", "-o", freshDir("progress-out"), "--to", "ppm", "-j", jobs};
        args.insert(args.end(), inputs.begin(), inputs.end());

        auto [status, terminal] = runOnTerminal(args);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << terminal;
        EXPECT_NE(terminal.find("\r[0/5] " + inputs[0]), std::string::npos) << terminal;
        EXPECT_NE(terminal.find("/5] " + inputs[4]), std::string::npos) << terminal;
        EXPECT_NE(terminal.find("converted 5 of 5 files"), std::string::npos) << terminal;

        ToolRun piped = runTool(args);
        EXPECT_EQ(piped.exitStatus, 0);
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(piped.out.find('\r'), std::string::npos);
    }
}

TEST(XpmtoolBatch, ASignalBlanksTheProgressLine) {
    // The first input is a named pipe that nobody writes: the batch waits on it, its
    // line drawn, until the signal.
    const std::string fifo = scratchPath("progress-fifo.xpm");
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string other = fixture("progress-other.xpm", kSmall);
    auto [status, terminal] =
        runOnTerminal({"convert", "-o", freshDir("progress-stopped"), "--to", "ppm", fifo, other}, "[0/2] " + fifo);
    fs::remove(fifo);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << terminal;
    ASSERT_NE(terminal.find("\r[0/2] " + fifo), std::string::npos) << terminal;
    // What is left on the terminal after the last carriage return is blank.
    ASSERT_FALSE(terminal.empty());
    EXPECT_EQ(terminal.back(), '\r') << terminal;
    std::string last = terminal.substr(terminal.rfind('\r', terminal.size() - 2) + 1);
    EXPECT_EQ(last.find_first_not_of(" \r"), std::string::npos) << terminal;
}

// libXpm's reading of a file: its color count, or -1 when it refuses the file.
int libXpmColors(const std::string &path) {
    XpmImage image;
    if (XpmReadFileToXpmImage(const_cast<char *>(path.c_str()), &image, nullptr) != XpmSuccess) return -1;
    int colors = static_cast<int>(image.ncolors);
    XpmFreeXpmImage(&image);
    return colors;
}

TEST(XpmtoolColors, ReducesATrueColorImageToAPaletteEveryReaderOpens) {
    std::string ppm = fixture("many.ppm", manyColorsPpm(40, 30));  // 1,200 colors
    struct Case {
        const char *colors;
        int maxColors;
    } cases[] = {{"256", 256}, {"16", 16}, {"2", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colors);
        std::string xpm = scratchPath(std::string("many-") + c.colors + ".xpm");
        ToolRun run = runTool({"convert", "--colors", c.colors, ppm, xpm});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "") << "a palette file gets no warning";
        EXPECT_EQ(testsupport::infoHeaders(runTool({"info", xpm}).out),
                  xpm + ": XPM, 40 x 30, 8 bits per pixel, 1200 bytes\n");
        int colors = libXpmColors(xpm);
        EXPECT_GE(colors, 2);
        EXPECT_LE(colors, c.maxColors);
    }
    // The reduced image stays close to the original: a mean error of a few levels.
    std::string back = scratchPath("many-back.ppm");
    ASSERT_EQ(runTool({"convert", scratchPath("many-256.xpm"), back}).exitStatus, 0);
    std::string original = readFile(ppm), reduced = readFile(back);
    ASSERT_EQ(reduced.size(), original.size());
    const std::size_t header = std::string("P6\n40 30\n255\n").size();
    double error = 0;
    for (std::size_t i = header; i < original.size(); ++i)
        error += std::abs(static_cast<uint8_t>(original[i]) - static_cast<uint8_t>(reduced[i]));
    EXPECT_LT(error / static_cast<double>(original.size() - header), 8.0);

    // An image that already fits keeps its own palette.
    std::string small = fixture("fits.xpm", kSmall), copy = scratchPath("fits-copy.xpm");
    ASSERT_EQ(runTool({"convert", "--colors", "2", small, copy}).exitStatus, 0);
    EXPECT_EQ(libXpmColors(copy), 2);

    for (const char *bad : {"1", "257", "many"}) {
        ToolRun run = runTool({"convert", "--colors", bad, ppm, scratchPath("bad.xpm")});
        EXPECT_EQ(run.exitStatus, 2) << bad;
        EXPECT_NE(run.err.find("--colors"), std::string::npos) << run.err;
    }
}

// A palette XPM file of `colors` colors, 20 pixels a row, two characters per pixel.
std::string paletteXpm(int colors) {
    const char *digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto code = [&](int i) { return std::string{digits[i / 62], digits[i % 62]}; };
    const int width = 20, height = (colors + width - 1) / width;
    std::string xpm = "/* XPM */\nstatic char *p[] = {\n\"" + std::to_string(width) + " " + std::to_string(height) +
                      " " + std::to_string(colors) + " 2\",\n";
    char color[16];
    for (int i = 0; i < colors; ++i) {
        std::snprintf(color, sizeof color, "#%02X%02X%02X", i * 37 & 0xFF, i * 11 & 0xFF, 255 - i);
        xpm += "\"" + code(i) + " c " + color + "\",\n";
    }
    for (int y = 0; y < height; ++y) {
        xpm += "\"";
        for (int x = 0; x < width; ++x) xpm += code((y * width + x) % colors);
        xpm += y + 1 < height ? "\",\n" : "\"\n};\n";
    }
    return xpm;
}

TEST(XpmtoolColors, ReducesAPaletteImageOfMoreColorsThanAsked) {
    // Both read as 8-bit palette images: an XPM file, and a PNG of at most 256 colors.
    std::string xpm = fixture("palette-200.xpm", paletteXpm(200));
    std::string png = scratchPath("palette-200.png");
    ASSERT_EQ(runTool({"convert", xpm, png}).exitStatus, 0);
    for (const std::string &in : {xpm, png}) {
        for (const char *colors : {"16", "199"}) {
            SCOPED_TRACE(in + " --colors " + colors);
            std::string out = scratchPath(std::string("palette-reduced-") + colors + ".xpm");
            ToolRun run = runTool({"convert", "--colors", colors, in, out});
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            int got = libXpmColors(out);
            EXPECT_GE(got, 2);
            EXPECT_LE(got, std::atoi(colors));
        }
    }
}

TEST(XpmtoolColors, ManyColorsMakeAStandardFileUnlessDirect) {
    std::string ppm = fixture("direct.ppm", manyColorsPpm(20, 20));
    // By default a standard file of every color, with a note; --colors 256 a palette;
    // --direct the contract's layout, with a warning; alone and in a batch.
    std::string xpm = scratchPath("palette.xpm");
    ToolRun one = runTool({"convert", ppm, xpm});
    EXPECT_EQ(one.exitStatus, 0);
    EXPECT_EQ(one.err, xpm +
                           ": note: saved as a standard XPM file of 400 colors, which X11 and other readers open; "
                           "the filter's own hosts (fltLoad) read at most 256: --colors 256 makes a file they "
                           "read\n");
    EXPECT_EQ(libXpmColors(xpm), 400);
    ToolRun reduced = runTool({"convert", "--colors", "256", ppm, xpm});
    EXPECT_EQ(reduced.exitStatus, 0) << reduced.err;
    EXPECT_EQ(libXpmColors(xpm), 256);

    const std::string advice =
        ": warning: saved in the direct-color layout (24 bits per pixel); other XPM "
        "readers do not understand it; leave out --direct for a standard file of its "
        "own colors\n";
    std::string direct = scratchPath("direct.xpm");
    ToolRun kept = runTool({"convert", "--direct", ppm, direct});
    EXPECT_EQ(kept.exitStatus, 0);
    EXPECT_EQ(kept.err, direct + advice);
    EXPECT_EQ(libXpmColors(direct), -1) << "libXpm does not read the direct-color layout";

    std::string out = freshDir("direct-out");
    ToolRun batch =
        runTool({"convert", "-o", out, "--to", "xpm", "-j", "2", "--direct", ppm, fixture("palette.xpm", kSmall)});
    EXPECT_EQ(batch.exitStatus, 0);
    EXPECT_EQ(batch.err, out + "/direct.xpm" + advice);

    // Palette saves and other formats say nothing.
    for (const std::string &target : {scratchPath("direct.png"), scratchPath("palette-copy.xpm")}) {
        ToolRun quiet = runTool({"convert", target.ends_with(".png") ? ppm : fixture("p.xpm", kSmall), target});
        EXPECT_EQ(quiet.exitStatus, 0);
        EXPECT_EQ(quiet.err, "") << target;
    }
    ToolRun both = runTool({"convert", "--direct", "--colors", "16", ppm, scratchPath("both.xpm")});
    EXPECT_EQ(both.exitStatus, 2) << "--direct and --colors exclude each other";
}

TEST(XpmtoolHelp, EveryCommandExplainsItself) {
    const std::vector<std::vector<std::string>> cases[] = {
        {{"--help"}, {"info", "convert", "--filter"}},
        {{"info", "--help"}, {"FILE", "Exit status", "--filter-rules", "X11"}},
        {{"convert", "--help"},
         {"-o,--output-dir", "--to", "-j,--jobs", "--colors", "--direct", "--opaque", "None color", "standard input",
          "standard output", "direct-color", "Exit status", "--filter-rules", "X11"}},
    };
    for (const auto &c : cases) {
        ToolRun run = runTool(c[0]);
        EXPECT_EQ(run.exitStatus, 0) << c[0].front();
        for (const std::string &word : c[1]) EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
    // convert's help begins with its usage, both forms, and gives its options before its
    // prose.
    const std::string help = runTool({"convert", "--help"}).out;
    EXPECT_TRUE(
        help.starts_with("Usage: xpmtool convert [OPTIONS] IN OUT\n"
                         "       xpmtool convert [OPTIONS] -o DIR --to FORMAT "))
        << help;
    EXPECT_LT(help.find("Options:"), help.find("Convert IN into OUT")) << help;
    // The formats --to takes are those the table writes.
    EXPECT_NE(help.find("{xpm,png,ppm,pgm,pam,pnm}"), std::string::npos) << help;
    ToolRun usage = runTool({"convert", "-o", scratchPath("x"), fixture("u.xpm", kSmall)});
    EXPECT_EQ(usage.exitStatus, 2);
    EXPECT_NE(usage.err.find("--to"), std::string::npos) << usage.err;
}

// The quantizer dithers: a ramp of grays, the same in every row, reduced to 4 colors
// gets rows that differ.
TEST(XpmtoolColors, AReducedImageIsDithered) {
    std::string pgm = "P5\n64 8\n255\n";
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x) pgm += static_cast<char>(x * 4);
    const std::string ramp = fixture("ramp.pgm", pgm);
    const std::string out = scratchPath("ramp-4.pgm");
    ToolRun run = runTool({"convert", "--colors", "4", ramp, out});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string written = readFile(out);
    const std::string header = "P5\n64 8\n255\n";
    ASSERT_EQ(written.size(), header.size() + 64 * 8);
    std::set<std::string> rows;
    for (int y = 0; y < 8; ++y) rows.insert(written.substr(header.size() + 64 * y, 64));
    EXPECT_GT(rows.size(), 1u) << "every row the same: no dithering";
}

// --quiet leaves out notes and the progress line; warnings and failures stay.
TEST(XpmtoolBatch, QuietDropsNotesAndProgressButNotWarningsOrFailures) {
    const std::string many = fixture("quiet-many.ppm", manyColorsPpm(20, 20));  // a note: reduced to 256 colors
    const std::string small = fixture("quiet-small.xpm", kSmall);
    const std::string broken = fixture("quiet-broken.xpm", "not an image");
    const std::string out = freshDir("quiet-out");
    std::vector<std::string> args{"convert", "--quiet", "-o", out, "--to", "xpm", many, small, broken};
    ToolRun run = runTool(args);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "converted 2 of 3 files into " + out + "\n");
    EXPECT_EQ(run.err, "1 of 3 files failed:\n  " + broken +
                           ": unknown image format; xpmtool reads XPM, PNG and binary PNM (P5, P6, P7) files\n");
    auto [status, terminal] = runOnTerminal(args);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << terminal;
    EXPECT_EQ(terminal.find("\r["), std::string::npos) << terminal;

    // A warning about the pixels stays: --direct's, of a file other readers do not open.
    ToolRun direct = runTool({"convert", "--quiet", "--direct", many, out + "/direct.xpm"});
    EXPECT_EQ(direct.exitStatus, 0);
    EXPECT_EQ(direct.err,
              out +
                  "/direct.xpm: warning: saved in the direct-color layout (24 bits per pixel); other "
                  "XPM readers do not understand it; leave out --direct for a standard file of its own colors\n");
    ToolRun loud = runTool({"convert", many, out + "/loud.xpm"});
    EXPECT_NE(loud.err.find("note: "), std::string::npos) << "without --quiet the note is there";
    ToolRun quiet = runTool({"convert", "-q", many, out + "/quiet.xpm"});
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
