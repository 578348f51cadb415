// command_line.cpp: the options of info and convert on CLI11, the checks that CLI11
// does not make, and the help of convert: its usage and options first, then its prose.
#include "host/command_line.h"

#include "host/color_option.h"
#include "host/image/format.h"
#include "host/image/pixel_limit.h"
#include "host/image/scale.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xpmtool {

namespace {

// Turns argv into one Command: the action to run, its options, or an exit status when there is
// nothing to run. parseCommandLine declares the options on CLI11, with each option bound by
// reference to a field of Command or to a local. After the parse it passes the result to
// usageError, which refuses combinations that CLI11 does not check, and only then copies the
// locals into the options of the chosen action. That order matters: the copying indexes the file
// list and looks up formats, relying on what the checks have established. Help rearranges the help
// text of convert alone.
constexpr int kExitUsage = 2;

// The check of an option's text: none where ok(text) holds, else `must`, ", not " and the
// text.
template <class Ok>
CLI::Validator textCheck(Ok ok, std::string must) {
    // CLI11 takes an empty string from a validator as success and any other text as the error to
    // print. The lambda holds ok and must by value because the validator outlives this call. The
    // empty description keeps the check out of the help text.
    return CLI::Validator([ok, must](std::string &text) { return ok(text) ? std::string() : must + ", not " + text; },
                          "");
}

// --max-pixels N of a command.
void addMaxPixelsOption(CLI::App *command, uint64_t &maxPixels) {
    // maxPixels is held by reference and written during the parse, so it must live until then;
    // without the option it keeps the default its struct gave it.
    command
        ->add_option("--max-pixels", maxPixels,
                     "refuse an image of more than N pixels as soon as its header is read,\n"
                     "before memory is taken for it (default 268435456, 2^28)")
        ->check(textCheck(
            [](const std::string &text) {
                // The value stays 0 when nothing parses; it serves this test alone, since CLI11
                // does its own conversion into maxPixels.
                uint64_t value = 0;
                const char *end = text.data() + text.size();
                // from_chars takes no leading space or plus sign and, for an unsigned type, no
                // minus, so "-1" is refused instead of wrapping round to a huge limit.
                // 18446744073709551616, one above the largest uint64_t, gives an out-of-range
                // error.
                auto [stop, error] = std::from_chars(text.data(), end, value);
                // stop == end refuses trailing text: "100k" parses as 100 but stops at the k. A
                // limit of 0 is refused too, as it would admit no image.
                return error == std::errc{} && stop == end && value != 0;
            },
            "N must be a whole number of pixels from 1 to 18446744073709551615"))
        ->type_name("N");
}

// --filter-rules of a command: XPM files read by the filter's rules instead of as X11
// reads them.
void addFilterRulesOption(CLI::App *command, Dialect &dialect) {
    // The callback runs when the flag is given; otherwise dialect keeps the value its options
    // struct started with. The lambda holds a reference to the caller's field, not a copy.
    command->add_flag_callback(
        "--filter-rules", [&dialect] { dialect = Dialect::contract; },
        "read XPM files by the filter's own rules, exactly as every host of the filter\n"
        "gets them (fltInfo, fltLoad): its table of 234 color names, a name cut at a\n"
        "space, more than 256 colors only in its direct-color layout, a comma after each\n"
        "row, and the color 178, 192, 220 taken for None (default: as X11 reads them)");
}

// --hotspot X,Y or none: X and Y whole numbers from 0 to 2147483647. False for any other text.
bool parseHotspot(const std::string &text, ConvertOptions &options) {
    // "none" has its own state, because leaving the option out means something else: the input's
    // hotspot is kept.
    if (text == "none") {
        options.hotspot = ConvertOptions::Hotspot::None;
        return true;
    }
    // The split is at the first comma, so "1,2,3" gives the parts "1" and "2,3"; the second stops
    // at its comma and is refused.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    // Left unset on purpose: the test below reads xy[k] after the error test has passed, and
    // from_chars has stored a number by then.
    int32_t xy[2];
    const std::string parts[2] = {text.substr(0, comma), text.substr(comma + 1)};
    for (int k = 0; k < 2; ++k) {
        const char *begin = parts[k].data(), *end = begin + parts[k].size();
        auto [stop, error] = std::from_chars(begin, end, xy[k]);
        // Refuses an empty part (",5"), a part that is no number or exceeds 2147483647, trailing
        // text ("3 ,4") and a negative number. The order of the tests keeps xy[k] from being read
        // when nothing was stored in it.
        if (parts[k].empty() || error != std::errc{} || stop != end || xy[k] < 0) return false;
    }
    // The options are changed once both numbers are good, so a false return leaves them as they
    // were.
    options.hotspot = ConvertOptions::Hotspot::Set;
    options.hotspotX = xy[0];
    options.hotspotY = xy[1];
    return true;
}

// Whether a name is a C identifier: a letter or _, then letters, digits and _.
bool isIdentifier(const std::string &name) {
    // Compares with ASCII ranges rather than isalpha, so the locale cannot let in accented
    // letters.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    // The emptiness test must come first, as name[0] is read right after it. "2icon" fails here
    // for its digit, "my-icon" below for its hyphen.
    if (name.empty() || !letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// What is wrong with a command line that parsed (info the options of info, when it is
// the command), in the words that the tool prints; "" when nothing is.
std::string usageError(const InfoOptions *info, bool convert, bool isBatch,
                       const std::vector<std::string> &convertFiles, const std::string &toFormat,
                       const BatchOptions &batch) {
    // A single conversion needs exactly two words. This is tested before convertFiles[1] is read,
    // here and later in parseCommandLine, since CLI11 itself asks for just one.
    if (convert && !isBatch) {
        if (convertFiles.size() != 2)
            return "convert takes IN and OUT, or -o DIR --to FORMAT and the files to convert\n"
                   "Run with --help for more information.";
        const std::string &out = convertFiles[1];
        // Standard output has no extension to take a format from, so --to must supply it.
        if (out == kStandardStream && toFormat.empty()) return "writing standard output (OUT -) needs --to FORMAT";
        // A named OUT's extension names its format: --to there would be a batch that
        // lacks -o, whose second file would be overwritten.
        if (!toFormat.empty() && out != kStandardStream)
            return "--to names the format of standard output (OUT -) or of a batch (-o DIR); OUT's extension "
                   "names it otherwise";
        // From here on a single conversion has a known format: a named OUT through its extension,
        // "-" through --to.
        if (formatOf(out) == ImageFormat::Unknown && out != kStandardStream) return sentence(unknownOutputFormat(out));
    }
    // info is null when convert is the command. A second "-" would find standard input already
    // read to its end.
    if (info != nullptr && std::count(info->files.begin(), info->files.end(), kStandardStream) > 1)
        return "info reads standard input (-) once: give - one time only";
    // --in-place is not listed because giving it already makes the command a batch.
    if (convert && !isBatch && (batch.recursive || batch.followLinks || batch.dryRun))
        return "-r, --follow-links and --dry-run belong to a batch: convert -o DIR --to FORMAT, or --beside --to "
               "FORMAT, and the files and folders to convert";
    // isBatch implies that convert was parsed, so convert is not tested again.
    if (isBatch) {
        // A batch reads files and writes a folder: standard input can be read only once,
        // and many images cannot share standard output.
        if (batch.outputDir == kStandardStream)
            return "-o - is not a folder: a batch writes its files into one; write standard output with convert "
                   "--to FORMAT IN -";
        if (std::count(convertFiles.begin(), convertFiles.end(), kStandardStream) > 0)
            return "a batch does not read standard input (-); convert it alone: convert - OUT";
    }
    // The empty string means that no fault was found; the caller tests for just that.
    return {};
}

// convert's usage lines and what it does, which its help gives after its options.
constexpr const char *kConvertUsage =
    "xpmtool convert [OPTIONS] IN OUT\n"
    "xpmtool convert [OPTIONS] -o DIR --to FORMAT FILE|FOLDER...\n"
    "xpmtool convert [OPTIONS] --beside|--in-place --to FORMAT FILE|FOLDER...";

// Lines are broken by hand to fit a terminal. The text is used twice: in convert's entry in the
// tool's own help, and by Help::make_footer in convert's help.
constexpr const char *kConvertProse =
    "Convert IN into OUT, or every FILE into DIR under its own name with FORMAT's\n"
    "extension; a FOLDER's images (with -r, its subfolders' too) go to their paths\n"
    "below it in DIR, and its files that are no image are left out. --beside writes\n"
    "each output beside its input. An input's content decides its format: XPM (through the filter), PNG,\n"
    "or binary PNM (P5, P6, P7). An output's format is its extension: .xpm, .png,\n"
    ".ppm, .pgm, .pam or .pnm. IN - reads standard input; OUT - writes standard output\n"
    "in the format that --to names. An output is replaced only when it was written\n"
    "whole; a symbolic link is written through to its target and stays a link.\n"
    "XPM files are read as X11 reads them: X11's color names (a name X11 does not\n"
    "know is red, with a warning), standard files of more than 256 colors in 32\n"
    "bits, rows without commas; --filter-rules reads them by the filter's own rules\n"
    "instead. From XPM to PNG or PAM, the pixels of None become transparent\n"
    "(--opaque keeps them), and an opaque color 178, 192, 220 stays opaque (by the\n"
    "filter's rules that color is None). To XPM, every image is written exactly, as\n"
    "a standard file of its own colors that every XPM reader opens: up to 256 colors\n"
    "a palette file, above that a standard file of them all (a note says that the\n"
    "filter's own hosts read at most 256, and --colors 256 makes a file they read);\n"
    "fully transparent pixels are one None line, and pixels of alpha below 128 become\n"
    "transparent, the others opaque. An XPM file converted to XPM keeps what it held:\n"
    "its codes, the texts of its keys (c, m, g4, g, s), its hotspot, comments, array\n"
    "name and extensions, so that libXpm reads the same image and details from it;\n"
    "what an output cannot keep is a warning (a PNG or PNM file holds no hotspot, keys\n"
    "or extensions; --colors N merges colors and their keys). --direct writes the\n"
    "filter's own direct-color layout instead, which only xpmfilter reads.\n"
    "Exit status 0 when every file was converted, 1 when one failed (a batch goes on\n"
    "and lists every failure at the end) or standard output cannot be written, 2 on a\n"
    "usage error. A signal (Ctrl-C among them) ends the tool by that signal once every\n"
    "temporary file is removed, so the shell reports 128 + N and stops a loop; a\n"
    "closed pipe ends it quietly (141).";

// The help of convert begins with its usage and options; what it does comes after
// them, before the footer. Every other help is CLI11's own.
class Help : public CLI::Formatter {
public:
    // The pointer is compared, never owned or followed; it picks out convert from whatever command
    // CLI11 asks help for.
    explicit Help(const CLI::App *convert) : convert_(convert) {}
    std::string make_description(const CLI::App *app) const override {
        // convert's description is its usage and prose together, both of which the other two
        // overrides print. Without this empty string they would appear twice in convert's help.
        return app == convert_ ? std::string() : CLI::Formatter::make_description(app);
    }
    std::string make_usage(const CLI::App *app, std::string name) const override {
        if (app != convert_) return CLI::Formatter::make_usage(app, std::move(name));
        std::string usage = kConvertUsage;
        std::string out = "Usage: ";
        // Each pass takes one line of usage. On the last, find gives npos and min turns it into
        // usage.size(), so at becomes size + 1 and the loop ends.
        for (std::size_t at = 0, nl; at <= usage.size(); at = nl + 1) {
            nl = std::min(usage.find('\n', at), usage.size());
            // The seven spaces are as wide as "Usage: ", so the later forms line up under the
            // first.
            out += (at == 0 ? "" : "       ") + usage.substr(at, nl - at) + "\n";
        }
        return out;
    }
    std::string make_footer(const CLI::App *app) const override {
        const std::string footer = CLI::Formatter::make_footer(app);
        // The prose goes before the inherited footer, which stays the last thing printed.
        return app == convert_ ? std::string(kConvertProse) + "\n\n" + footer : footer;
    }

private:
    const CLI::App *convert_;
};

}  // namespace

// Does not exit by itself: each early return sets exitStatus, for help and version (0) as well as
// for errors (2), and the caller decides from that. A command that is to run leaves exitStatus
// untouched.
Command parseCommandLine(int argc, char **argv) {
    Command command;
    CLI::App app{"xpmtool: probe and convert XPM images through the xpmfilter library.", "xpmtool"};
    // Exactly one command must be given; CLI11 throws RequiredError when there is none, which the
    // first catch below relies on.
    app.require_subcommand(1);
    // XPMTOOL_VERSION must be a string literal, as it is joined to "xpmtool " at compile time.
    app.set_version_flag("--version", "xpmtool " XPMTOOL_VERSION, "print xpmtool's version and exit");
    // Set before the subcommands are added, because CLI11 copies the parent's footer into a
    // subcommand when it is created. Moved below them, it would be lost from the help of info and
    // convert.
    app.footer(
        "Run 'xpmtool COMMAND --help' for the options of a command; the manual page\n"
        "xpmtool(1) describes them all.");
    app.add_option("--filter", command.filterPath,
                   "the filter library to load (default: libxpmfilter.so beside xpmtool, "
                   "or in the installation's library directory)");

    InfoOptions &infoOptions = command.info;
    CLI::App *info =
        app.add_subcommand("info",
                           "Print the format, size and depth of each FILE: an XPM file's as the filter's\n"
                           "probe reports them, in the depth convert reads it in (32 bits for a standard\n"
                           "file of more than 256 colors read as X11 reads it), a PNG or binary PNM file's\n"
                           "as its header gives them (the depth the file's own: samples times bits per\n"
                           "sample). Each file is read whole, as convert reads it, so a broken file fails\n"
                           "here too (an XPM file's fault with its line and column); of an XPM file the\n"
                           "line adds its colors, characters per pixel,\n"
                           "hotspot, None, the keys that occur, its extensions' names and the colors X11\n"
                           "does not know, and of every file its size in bytes. The content decides the\n"
                           "format, as for convert. FILE - reads standard input. Exit status 0 when every\n"
                           "file was read, 1 otherwise.");
    info->add_option("FILE", infoOptions.files, "files to probe (- for standard input)")->required();
    info->add_flag("--json", infoOptions.json,
                   "print one JSON object per file on its own line: file, format, width, height,\n"
                   "bitsPerPixel and fileBytes (an XPM file's colors, charsPerPixel, hotspot,\n"
                   "none, keys, extensions, unknownColors, unknownCount and colorlessCodes\n"
                   "besides: the codes of color lines that give no color X11 can use), or file and\n"
                   "error for a file that was not read (and, for a fault of an XPM file, its\n"
                   "reason, line and column)");
    addMaxPixelsOption(info, infoOptions.maxPixels);
    addFilterRulesOption(info, infoOptions.dialect);
    info->add_flag("--strict", infoOptions.strict,
                   "fail for an XPM file of colors that X11 does not know (exit status 1), as\n"
                   "convert --strict does");

    // Holds IN and OUT or a batch's inputs; which of the two is known only after the parse, when
    // the words are handed to the right fields.
    std::vector<std::string> convertFiles;
    BatchOptions &batch = command.batch;
    // The list of commands in xpmtool --help gives convert's usage and what it does.
    CLI::App *convert = app.add_subcommand("convert", std::string(kConvertUsage) + "\n" + kConvertProse);
    // Set on convert alone, so the tool's own help keeps CLI11's formatter and still shows
    // convert's description in the list of commands.
    convert->formatter(std::make_shared<Help>(convert));
    convert
        ->add_option("FILE", convertFiles,
                     "IN and OUT (- for standard input, standard output); with -o, the files\n"
                     "to convert")
        ->required()
        ->type_name("");
    CLI::Option *outDir = convert
                              ->add_option("-o,--output-dir", batch.outputDir,
                                           "convert every FILE into this folder (created when missing)")
                              ->type_name("DIR");
    std::string toFormat;
    // transform rewrites the text to the spelling in outputFormatNames() whatever case was typed,
    // so formatNamed later gets a name from that list.
    CLI::Option *to =
        convert->add_option("--to", toFormat, "the format of the outputs of -o, or of OUT - (any letter case)")
            ->transform(CLI::IsMember(outputFormatNames(), CLI::ignore_case))
            ->type_name("FORMAT");
    // Stands here rather than with -o because it needs the pointer to --to. All three batch
    // switches need --to, which lets the code after the parse count on a format for every batch.
    outDir->needs(to);
    // Never copied into batch: --beside shows there as an empty outputDir.
    bool beside = false;
    convert
        ->add_flag("--beside", beside,
                   "write each output beside its input, its extension replaced by FORMAT's\n"
                   "(a batch, as with -o; needs --to)")
        ->excludes(outDir)
        ->needs(to);
    convert
        ->add_flag("--in-place", batch.inPlace,
                   "let an output replace its own input (the same format), atomically:\n"
                   "written beside it, then renamed over it; alone, it means --beside")
        ->needs(to);
    convert->add_flag("-r,--recursive", batch.recursive,
                      "convert the files of a folder's subfolders too, each output at its path\n"
                      "below the folder named (a folder's own files are converted without -r)");
    convert->add_flag("--follow-links", batch.followLinks,
                      "enter the symbolic links to folders inside a tree (each folder once)");
    convert->add_flag("--dry-run", batch.dryRun, "print what a batch would write, and write nothing");
    // The upper bound equals kWorkerSlots in host/cleanup.cpp. addWorker finds no slot for a
    // worker beyond that number, and the signal handler would then neither stop it nor wait for
    // it.
    convert->add_option("-j,--jobs", batch.jobs, "convert in N worker processes at once (default 1)")
        ->check(CLI::Range(1, 256))
        ->type_name("N");
    CLI::Option *colors = convert
                              ->add_option("--colors", batch.convert.colors,
                                           "reduce an image of more than N colors to an 8-bit palette image of at\n"
                                           "most N (2 to 256, a None entry for transparent pixels among them)")
                              ->check(CLI::Range(2, 256))
                              ->type_name("N");
    convert
        ->add_flag("--direct", batch.convert.direct,
                   "to XPM, write with the filter's contract writer (fltSave): an image of more\n"
                   "than 8 bits in its direct-color layout (16, 24 or 32 bits, which other XPM\n"
                   "readers do not understand), instead of a standard file of its own colors")
        ->excludes(colors);
    convert
        ->add_option("--threads", batch.convert.threads,
                     "reduce colors on N threads (default: one for each worker of a batch;\n"
                     "every core, or OMP_NUM_THREADS, for one conversion)")
        ->check(CLI::Range(1, 256))
        ->type_name("N");
    // Kept as text because one option fills three fields; the check below parses it into a
    // throwaway ConvertOptions, and the real one is filled after the parse.
    std::string hotspot;
    convert
        ->add_option("--hotspot", hotspot,
                     "to XPM: the hotspot X,Y (whole numbers from 0), or none for a file\n"
                     "without one (default: the input's own)")
        ->check(textCheck(
            [](const std::string &text) {
                ConvertOptions probe;
                return parseHotspot(text, probe);
            },
            "X,Y must be two whole numbers from 0, or none"))
        ->type_name("X,Y|none");
    convert
        ->add_option("--name", batch.convert.arrayName,
                     "to XPM: the C array name of the image, standard output included\n"
                     "(default: the input's own, else one made of OUT's name)")
        ->check(textCheck(isIdentifier, "NAME must be a C identifier (a letter or _, then letters, digits and _)"))
        ->type_name("NAME");
    // Also kept as text: an empty string after the parse means that no flattening was asked for.
    std::string background;
    convert
        ->add_option("--background", background,
                     "flatten translucent pixels onto COLOR (an X11 color name or a #, rgb:\n"
                     "or rgbi: form, as X11 reads a color line) before --alpha-threshold")
        ->check(textCheck([](const std::string &text) { return parseColor(text).has_value(); },
                          "COLOR must be a color X11 knows (a name such as \"light gray\", or #RGB to "
                          "#RRRRGGGGBBBB, rgb:R/G/B, rgbi:R/G/B)"))
        ->type_name("COLOR");
    // The pointer is kept to ask later whether the option was given, which the number cannot tell:
    // an explicit 128 looks the same as the default but applies to more images.
    CLI::Option *threshold = convert
                                 ->add_option("--alpha-threshold", batch.convert.alpha.threshold,
                                              "make a pixel of alpha below N transparent and every other opaque\n"
                                              "(0 to 255; default 128, applied only to an image bound for a palette\n"
                                              "or an XPM file unless this or --background is given)")
                                 ->check(CLI::Range(0, 255))
                                 ->type_name("N");
    convert->add_flag_callback(
        "--no-dither", [&batch] { batch.convert.dither = false; },
        "reduce colors (--colors) without dithering: each pixel takes its nearest\n"
        "color, as pixel art needs");
    convert
        ->add_option("--scale", batch.convert.scale,
                     "enlarge the image N times (1 to 16), each pixel a square of N x N, the\n"
                     "hotspot at (x*N, y*N); --max-pixels bounds the enlarged image")
        ->check(CLI::Range(1, kMaxScale))
        ->type_name("N");
    addMaxPixelsOption(convert, batch.convert.maxPixels);
    convert->add_flag("-q,--quiet", batch.quiet,
                      "print no notes and no progress line: only the warnings about pixels that\n"
                      "changed or a file that other readers show otherwise, and every failure");
    convert->add_flag("--opaque", batch.convert.opaque,
                      "keep the None pixels of an XPM input opaque in a PNG or PAM output, in the\n"
                      "None color (178, 192, 220), instead of making them transparent");
    addFilterRulesOption(convert, batch.convert.dialect);
    convert->add_flag("--strict", batch.convert.strict,
                      "fail (exit status 1, nothing written) where a conversion would change what\n"
                      "the file shows: colors that X11 does not know, a reduction of the colors,\n"
                      "translucent pixels made transparent or opaque, the None color moved");

    try {
        app.parse(argc, argv);
    } catch (const CLI::RequiredError &e) {
        // A word where the command belongs that names none: say which.
        if (app.get_subcommands().empty()) {
            std::vector<std::string> rest = app.remaining();
            // A first leftover word that starts with "-" is an option, not a mistyped command, and
            // is left to CLI11's message.
            if (!rest.empty() && !rest.front().starts_with("-")) {
                std::fprintf(stderr,
                             "unknown command '%s': the commands are info and convert\n"
                             "Run with --help for more information.\n",
                             rest.front().c_str());
                command.exitStatus = kExitUsage;
                return command;
            }
        }
        command.exitStatus = app.exit(e) == 0 ? 0 : kExitUsage;
        return command;
    } catch (const CLI::ParseError &e) {
        // CLI11 also throws for --help and --version, with code 0. exit prints the text or the
        // error; its other codes, which are above 100, all become 2.
        command.exitStatus = app.exit(e) == 0 ? 0 : kExitUsage;
        return command;
    }

    // --to alone does not make a batch, since it also serves OUT "-".
    const bool isBatch = convert->parsed() && (!batch.outputDir.empty() || beside || batch.inPlace);
    if (const std::string error = usageError(info->parsed() ? &infoOptions : nullptr, convert->parsed(), isBatch,
                                             convertFiles, toFormat, batch);
        !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        command.exitStatus = kExitUsage;
        return command;
    }
    if (info->parsed()) {
        command.action = Command::Action::info;
    } else if (convert->parsed()) {
        // The result can be ignored, as the same text passed parseHotspot in the option's check.
        if (!hotspot.empty()) parseHotspot(hotspot, batch.convert);
        batch.convert.alpha.thresholdGiven = threshold->count() > 0;
        // Without --background the empty text is parsed too, but the test of background discards
        // the result. A text that was given has already passed this parser.
        if (const std::optional<Rgb> color = parseColor(background); !background.empty() && color) {
            batch.convert.alpha.flatten = true;
            batch.convert.alpha.background[0] = color->red;
            batch.convert.alpha.background[1] = color->green;
            batch.convert.alpha.background[2] = color->blue;
        }
        batch.toFormat = toFormat;
        // Index 1 exists whenever toFormat is empty: that happens only in a single conversion,
        // which usageError has held to two files. This must run before the list is moved away
        // below.
        batch.convert.outputFormat = toFormat.empty() ? formatOf(convertFiles[1]) : formatNamed(toFormat);
        if (isBatch) {
            command.action = Command::Action::batch;
            // The list is not read after this move.
            batch.inputs = std::move(convertFiles);
        } else {
            command.action = Command::Action::convert;
            command.in = convertFiles[0];
            command.out = convertFiles[1];
        }
    }
    return command;
}

}  // namespace xpmtool
