// convert_batch.h: convert over many files into an output folder: the output names, the
// conversions over worker processes with a progress line, and the summary of failures.
#pragma once

#include "host/convert.h"
#include "host/image/filter_loader.h"
#include "host/message.h"

#include <cstddef>
#include <string>
#include <vector>

namespace xpmtool {

struct BatchOptions {
    std::vector<std::string> inputs;
    std::string outputDir;  // created when missing
    std::string toFormat;   // the output extension: xpm, png, ppm, pgm, pam or pnm
    int jobs = 1;           // worker processes
    bool quiet = false;     // no notes, no progress line (--quiet)
    ConvertOptions convert;
};

// What a batch did.
struct BatchSummary {
    Failure failure;                    // the batch did not run (the output folder)
    std::size_t count = 0;              // files given
    std::size_t converted = 0;          // files written
    std::vector<Message> warnings;  // notes and warnings of the files written, in the order of the files
    std::vector<Message> failures;  // each file that failed, with its cause
};

// Converts every input into outputDir/<input's name without extension>.<toFormat>,
// with a progress line on standard error when it is a terminal (and not quiet). SIGXFSZ
// is ignored from its start: a file beyond the file-size limit fails, the batch goes on.
BatchSummary convertBatch(const Filter &filter, const BatchOptions &options);

// Prints the summary: every warning (and note, unless quiet), the count converted on
// standard output, each failure with its cause on standard error. Returns 0 when every
// file was converted, 1 otherwise.
int printSummary(const BatchSummary &summary, const std::string &outputDir, bool quiet);

}  // namespace xpmtool
