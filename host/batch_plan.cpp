// batch_plan.cpp: the inputs of a batch gathered from its files and trees, each given
// its output name, and two inputs never given one output.
#include "host/batch_plan.h"

#include "host/image/format.h"
#include "host/sys/tree_walk.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace xpmtool {

namespace {

namespace fs = std::filesystem;

// Whether a file found in a tree is an input: its content is read by the tool, or its
// name says it is an image (so that a damaged one fails), or it cannot be read at all.
bool isTreeInput(const Filter &filter, const BatchOptions &options, const std::string &path) {
    if (formatOf(path) != ImageFormat::Unknown) return true;
    Input input;
    const Failure failed = identifyInput(filter, NamedFile{path, path}, options.convert.dialect, input);
    return !failed || !input.opened;
}

// The output of in: below base (the output folder, or in's own folder) the path
// relative, its extension replaced by the batch's.
std::string outputName(const fs::path &base, const fs::path &relative, const std::string &extension) {
    fs::path name = relative.parent_path() / relative.stem();
    return (base / name).string() + "." + extension;
}

// Whether writing out would replace the file in: the same path, or the same file
// through a link or another spelling of its path.
bool sameFile(const std::string &in, const std::string &out) {
    if (fs::path(in).lexically_normal() == fs::path(out).lexically_normal()) return true;
    std::error_code ec;
    return fs::equivalent(in, out, ec) && !ec;
}

}  // namespace

BatchPlan planBatch(const Filter &filter, const BatchOptions &options) {
    BatchPlan plan;
    const bool beside = options.outputDir.empty();
    WalkOptions walkOptions;
    walkOptions.recursive = options.recursive;
    walkOptions.followLinks = options.followLinks;
    walkOptions.excluded = options.outputDir;

    auto add = [&](const std::string &input, const std::string &output) { plan.items.push_back({input, output, {}}); };
    for (const std::string &named : options.inputs) {
        if (!isFolder(named)) {
            const fs::path path(named);
            add(named, outputName(beside ? path.parent_path() : fs::path(options.outputDir), path.filename(),
                                  options.toFormat));
            continue;
        }
        TreeWalk walk = walkFolder(named, walkOptions);
        plan.linksNotFollowed += walk.linksNotFollowed;
        plan.foldersSeenAgain += walk.foldersSeenAgain;
        for (Message &failure : walk.failures) plan.failures.push_back(std::move(failure));
        for (const TreeFile &file : walk.files) {
            if (!isTreeInput(filter, options, file.path)) {
                ++plan.notImages;
                continue;
            }
            const fs::path path(file.path);
            add(file.path, beside ? outputName(path.parent_path(), path.filename(), options.toFormat)
                                  : outputName(options.outputDir, file.relative, options.toFormat));
        }
    }

    // A failure known before the conversion runs is that file's outcome: an output that
    // is another input of the batch, or another input's output, or the input itself
    // (unless --in-place). Every input holds its own name first, so that what a file is
    // converted into never replaces a file that the batch reads.
    auto key = [](const std::string &path) { return fs::path(path).lexically_normal().string(); };
    std::map<std::string, const BatchItem *> holder;
    for (const BatchItem &item : plan.items) holder.emplace(key(item.input), &item);
    for (BatchItem &item : plan.items) {
        if (sameFile(item.input, item.output)) {
            if (!options.inPlace)
                item.refused = Message(Message::Plain, item.input,
                                       "not converted: its output is the file itself; --in-place replaces it by "
                                       "its conversion");
            continue;
        }
        auto [first, inserted] = holder.emplace(key(item.output), &item);
        if (inserted) continue;
        const bool anInput = key(first->second->input) == key(item.output);
        item.refused = Message(Message::Plain, item.input,
                               "not converted: " + item.output +
                                   (anInput ? ", its output, is an input of the batch"
                                            : " is already the output of " + first->second->input));
    }
    return plan;
}

}  // namespace xpmtool
