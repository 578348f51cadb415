// convert_batch.cpp: the batch form of convert: inputs mapped to output names (two
// inputs never share one), the conversions run through runTasks, and the summary.
#include "host/convert_batch.h"

#include "host/fd_io.h"
#include "host/progress_line.h"
#include "host/sys/cleanup.h"
#include "host/sys/worker_pool.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

namespace xpmtool {

BatchSummary convertBatch(const Filter &filter, const BatchOptions &options) {
    namespace fs = std::filesystem;
    BatchSummary summary;
    std::error_code ec;
    fs::create_directories(options.outputDir, ec);
    if (ec || !fs::is_directory(options.outputDir)) {
        summary.failure = Message(Message::NoOutputDir, options.outputDir, ec ? ec.message() : "it is not a folder");
        return summary;
    }

    cleanup::keepGoingPastFileSizeLimit();

    // A failure known before the conversion runs (a shared output name) is that file's
    // outcome; what an input holds is found by reading it, in the conversion.
    const std::size_t count = options.inputs.size();
    std::vector<std::string> outputs(count);
    std::vector<Failure> refused(count);
    std::map<std::string, std::string> firstInputOf;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string &in = options.inputs[i];
        outputs[i] = (fs::path(options.outputDir) / fs::path(in).stem()).string() + "." + options.toFormat;
        auto [first, inserted] = firstInputOf.emplace(outputs[i], in);
        if (!inserted)
            refused[i] = Message(Message::Plain, in, "not converted: " + outputs[i] + " is already the output of " + first->second);
    }

    // Each worker quantizes on one thread unless --threads asks for more: -j N runs N
    // quantizers, not N times every core.
    ConvertOptions convert = options.convert;
    if (convert.threads == 0) convert.threads = 1;
    // The edge of a worker: its outcome is the messages of its file, which the parent
    // prints.
    auto task = [&](std::size_t i) -> TaskOutcome {
        if (refused[i]) return {false, {*refused[i]}};
        ConvertResult r = convertFile(filter, options.inputs[i], outputs[i], convert);
        if (r.failure) return {false, {*r.failure}};
        return {true, std::move(r.warnings)};
    };
    auto label = [&](std::size_t i) { return options.inputs[i]; };
    std::vector<TaskOutcome> outcomes;
    {
        ProgressLine line(count > 1 && !options.quiet && isatty(STDERR_FILENO) ? stderr : nullptr, count);
        outcomes = runTasks(count, options.jobs, task, label,
                            [&](std::size_t done, std::size_t i) { line.show(done, label(i)); });
    }

    summary.count = count;
    for (TaskOutcome &o : outcomes) {
        if (o.ok) ++summary.converted;
        std::vector<Message> &into = o.ok ? summary.warnings : summary.failures;
        into.insert(into.end(), o.messages.begin(), o.messages.end());
    }
    return summary;
}

int printSummary(const BatchSummary &summary, const std::string &outputDir, bool quiet) {
    if (summary.failure) {
        printMessage(*summary.failure);
        return 1;
    }
    for (const Message &warning : summary.warnings) printMessage(warning, quiet);
    std::printf("converted %zu of %zu files into %s\n", summary.converted, summary.count, outputDir.c_str());
    flushStandardOutput();
    if (summary.converted == summary.count) return 0;
    std::fprintf(stderr, "%zu of %zu files failed:\n", summary.count - summary.converted, summary.count);
    for (const Message &failure : summary.failures) printMessage(failure, false, "  ");
    return 1;
}

}  // namespace xpmtool
