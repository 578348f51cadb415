// convert_batch.cpp: the batch form of convert: the plan of its inputs and outputs
// (batch_plan.h), the conversions run through runTasks, and the summary.
#include "host/convert_batch.h"

#include "host/batch_plan.h"
#include "host/progress_line.h"
#include "host/sys/cleanup.h"
#include "host/sys/worker_pool.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace xpmtool {

// Makes the output folder, plans every output before the first conversion, then runs the
// conversions through runTasks and sorts their outcomes into one BatchSummary, which printSummary
// turns into text and an exit status. Refused items stay in the plan and are counted as inputs, so
// converted equals count only when no file failed. An output folder that cannot be made ends the
// batch with failure set and the counts still 0.
BatchSummary convertBatch(const Filter &filter, const BatchOptions &options) {
    namespace fs = std::filesystem;
    BatchSummary summary;
    std::error_code ec;
    if (!options.outputDir.empty() && !options.dryRun) {
        fs::create_directories(options.outputDir, ec);
        if (ec || !fs::is_directory(options.outputDir)) {
            summary.failure =
                Message(Message::NoOutputDir, options.outputDir, ec ? ec.message() : "it is not a folder");
            return summary;
        }
    }

    // Done before runTasks starts the workers, since child processes inherit an ignored signal.
    cleanup::keepGoingPastFileSizeLimit();

    BatchPlan plan = planBatch(filter, options);
    // A reference into plan, so plan must outlive the tasks; only plan.failures is moved out of it
    // later, which leaves the items intact.
    const std::vector<BatchItem> &items = plan.items;
    const std::size_t count = items.size();
    summary.count = count;
    summary.notImages = plan.notImages;
    summary.linksNotFollowed = plan.linksNotFollowed;
    summary.foldersSeenAgain = plan.foldersSeenAgain;
    if (options.dryRun) {
        for (const BatchItem &item : items) {
            // A refused item is listed as a failure and not as planned: of 5 inputs with 2
            // refused, converted ends at 3 and printSummary returns 1.
            if (item.refused) {
                summary.failures.push_back(*item.refused);
                continue;
            }
            summary.planned.push_back(item.input + " -> " + item.output);
            ++summary.converted;
        }
        summary.unreadFolders = std::move(plan.failures);
        return summary;
    }

    // Each worker quantizes on one thread unless --threads asks for more: -j N runs N
    // quantizers, not N times every core.
    ConvertOptions convert = options.convert;
    // With -j 4 and --threads 2, up to 8 quantizer threads can run at once.
    if (convert.threads == 0) convert.threads = 1;
    // The edge of a worker: its outcome is the messages of its file, which the parent
    // prints. The folder of an output below the output folder is made first.
    auto task = [&](std::size_t i) -> TaskOutcome {
        const BatchItem &item = items[i];
        // Refusals travel as failed outcomes, so they reach the summary by the same loop as failed
        // conversions.
        if (item.refused) return {false, {*item.refused}};
        if (!options.outputDir.empty()) {
            const fs::path folder = fs::path(item.output).parent_path();
            std::error_code made;
            // A folder that already exists is no error here, so files that share one can each ask
            // for it.
            fs::create_directories(folder, made);
            if (made) return {false, {Message(Message::NoOutputDir, folder.string(), made.message())}};
        }
        ConvertResult r = convertFile(filter, item.input, item.output, convert);
        // Only the cause is kept; warnings gathered before the failure are dropped, as they would
        // describe a file that was not written.
        if (r.failure) return {false, {*r.failure}};
        return {true, std::move(r.warnings)};
    };
    auto label = [&](std::size_t i) { return items[i].input; };
    std::vector<TaskOutcome> outcomes;
    {
        // With a single file, --quiet or no terminal the line gets a null stream, while the
        // callback still calls show.
        ProgressLine line(count > 1 && !options.quiet && isatty(STDERR_FILENO) ? stderr : nullptr, count);
        outcomes = runTasks(count, options.jobs, task, label,
                            [&](std::size_t done, std::size_t i) { line.show(done, label(i)); });
    }

    for (TaskOutcome &o : outcomes) {
        if (o.ok) ++summary.converted;
        std::vector<Message> &into = o.ok ? summary.warnings : summary.failures;
        into.insert(into.end(), o.messages.begin(), o.messages.end());
    }
    summary.unreadFolders = std::move(plan.failures);
    return summary;
}

namespace {

// "N files" or "1 file", and the like.
std::string counted(std::size_t n, const char *one, const char *many) {
    // Zero takes the plural, as in "0 files".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int printSummary(const BatchSummary &summary, const BatchOptions &options) {
    if (summary.failure) {
        printMessage(*summary.failure);
        return 1;
    }
    for (const Message &warning : summary.warnings) printMessage(warning, options.quiet);
    for (const std::string &line : summary.planned) std::printf("%s\n", line.c_str());
    // Gives, for example, "converted 3 of 5 files into out", or "converted 1 of 1 file beside its
    // source".
    std::string line = std::string(options.dryRun ? "would convert " : "converted ") +
                       std::to_string(summary.converted) + " of " + counted(summary.count, "file", "files") +
                       (!options.outputDir.empty() ? " into " + options.outputDir
                        : summary.count == 1       ? std::string(" beside its source")
                                                   : std::string(" beside their sources"));
    std::vector<std::string> left;
    if (summary.notImages > 0)
        left.push_back(counted(summary.notImages, "file that is no image", "files that are no images"));
    if (summary.linksNotFollowed > 0)
        left.push_back(counted(summary.linksNotFollowed, "link to a folder (--follow-links follows it)",
                               "links to folders (--follow-links follows them)"));
    if (summary.foldersSeenAgain > 0)
        left.push_back(counted(summary.foldersSeenAgain, "folder reached again through a link",
                               "folders reached again through links"));
    // The first entry opens the list and the others follow after commas: "; left out 2 files that
    // are no images, 1 folder reached again through a link".
    for (std::size_t i = 0; i < left.size(); ++i) line += (i == 0 ? "; left out " : ", ") + left[i];
    std::printf("%s\n", line.c_str());
    // Flushed before the failures go to standard error, so that the count comes first where both
    // streams share a terminal or log.
    flushStandardOutput();
    // Entries left out do not affect the status, but one unread folder makes it 1 even when every
    // file was converted.
    if (summary.converted == summary.count && summary.unreadFolders.empty()) return 0;
    if (summary.converted != summary.count)
        std::fprintf(stderr, "%zu of %zu files %s:\n", summary.count - summary.converted, summary.count,
                     options.dryRun ? "would fail" : "failed");
    // Passes false where the warnings pass options.quiet, so --quiet does not hide a failure.
    for (const Message &failure : summary.failures) printMessage(failure, false, "  ");
    if (!summary.unreadFolders.empty())
        std::fprintf(stderr, "%s:\n",
                     counted(summary.unreadFolders.size(), "folder was not read", "folders were not read").c_str());
    for (const Message &failure : summary.unreadFolders) printMessage(failure, false, "  ");
    return 1;
}

}  // namespace xpmtool
