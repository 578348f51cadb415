// convert_batch.cpp: the batch form of convert: inputs mapped to output names (two
// inputs never share one), the conversions run through runTasks, and the summary.
#include "host/convert_batch.h"

#include "host/progress_line.h"
#include "host/sys/cleanup.h"
#include "host/sys/worker_pool.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

namespace xpmtool {

namespace {

// The lines of the notes and warnings shown, as one task outcome carries them.
std::string joinedSentences(const std::vector<Error> &errors, bool quiet) {
    std::string lines;
    for (const Error &error : errors) {
        if (!shown(error, quiet)) continue;
        if (!lines.empty()) lines += '\n';
        lines += sentence(error);
    }
    return lines;
}

}  // namespace

BatchSummary convertBatch(const Filter &filter, const BatchOptions &options) {
    namespace fs = std::filesystem;
    BatchSummary summary;
    std::error_code ec;
    fs::create_directories(options.outputDir, ec);
    if (ec || !fs::is_directory(options.outputDir)) {
        summary.failure = Error(Error::NoOutputDir, options.outputDir, ec ? ec.message() : "it is not a folder");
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
            refused[i] = Error(Error::Note, in, "not converted: " + outputs[i] + " is already the output of " + first->second);
    }

    // Each worker quantizes on one thread unless --threads asks for more: -j N runs N
    // quantizers, not N times every core.
    ConvertOptions convert = options.convert;
    if (convert.threads == 0) convert.threads = 1;
    // The edge of a worker: its outcome is the sentences it prints.
    auto task = [&](std::size_t i) -> TaskOutcome {
        if (refused[i]) return {false, sentence(*refused[i])};
        ConvertResult r = convertFile(filter, options.inputs[i], outputs[i], convert);
        if (r.failure) return {false, sentence(*r.failure)};
        return {true, joinedSentences(r.warnings, options.quiet)};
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
        if (o.ok && !o.message.empty()) summary.warnings.push_back(std::move(o.message));
        if (!o.ok) summary.failures.push_back(std::move(o.message));
    }
    return summary;
}

int printSummary(const BatchSummary &summary, const std::string &outputDir) {
    if (summary.failure) {
        std::fprintf(stderr, "%s\n", sentence(*summary.failure).c_str());
        return 1;
    }
    for (const std::string &warning : summary.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    std::printf("converted %zu of %zu files into %s\n", summary.converted, summary.count, outputDir.c_str());
    flushStandardOutput();
    if (summary.converted == summary.count) return 0;
    std::fprintf(stderr, "%zu of %zu files failed:\n", summary.count - summary.converted, summary.count);
    for (const std::string &failure : summary.failures) std::fprintf(stderr, "  %s\n", failure.c_str());
    return 1;
}

}  // namespace xpmtool
