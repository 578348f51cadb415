// convert_batch.cpp: the batch form of convert: inputs mapped to output names (two
// inputs never share one), the conversions run through runBatch, and the summary.
#include "host/convert_batch.h"

#include "host/batch.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

namespace xpmtool {

int convertBatch(const Filter &filter, const BatchOptions &options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(options.outputDir, ec);
    if (ec || !fs::is_directory(options.outputDir)) {
        std::fprintf(stderr, "%s: cannot create the output folder: %s\n", options.outputDir.c_str(),
                     ec ? ec.message().c_str() : "it is not a folder");
        return 1;
    }

    // A failure known before the conversion runs (a shared output name) is that file's
    // outcome; what an input holds is found by reading it, in the conversion.
    const std::size_t count = options.inputs.size();
    std::vector<std::string> outputs(count), refused(count);
    std::map<std::string, std::string> firstInputOf;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string &in = options.inputs[i];
        outputs[i] = (fs::path(options.outputDir) / fs::path(in).stem()).string() + "." + options.toFormat;
        auto [first, inserted] = firstInputOf.emplace(outputs[i], in);
        if (!inserted)
            refused[i] = in + ": not converted: " + outputs[i] + " is already the output of " + first->second;
    }

    auto task = [&](std::size_t i) -> TaskOutcome {
        if (!refused[i].empty()) return {false, refused[i]};
        ConvertResult r = convertFile(filter, options.inputs[i], outputs[i], options.convert);
        return {r.ok, r.ok ? r.warning : r.message};
    };
    auto label = [&](std::size_t i) { return options.inputs[i]; };
    std::FILE *progress = count > 1 && isatty(STDERR_FILENO) ? stderr : nullptr;
    std::vector<TaskOutcome> outcomes = runBatch(count, options.jobs, task, label, progress);

    std::size_t converted = 0;
    for (const TaskOutcome &o : outcomes) {
        if (o.ok) ++converted;
        if (o.ok && !o.message.empty()) std::fprintf(stderr, "%s\n", o.message.c_str());
    }
    std::printf("converted %zu of %zu files into %s\n", converted, count, options.outputDir.c_str());
    std::fflush(stdout);
    if (converted == count) return 0;
    std::fprintf(stderr, "%zu of %zu files failed:\n", count - converted, count);
    for (const TaskOutcome &o : outcomes)
        if (!o.ok) std::fprintf(stderr, "  %s\n", o.message.c_str());
    return 1;
}

}  // namespace xpmtool
