// convert_batch.h: convert over many files into an output folder: the output names,
// the worker processes, the progress line and the summary of what failed and why.
#pragma once

#include "host/convert.h"
#include "host/filter_loader.h"

#include <string>
#include <vector>

namespace xpmtool {

struct BatchOptions {
    std::vector<std::string> inputs;
    std::string outputDir;  // created when missing
    std::string toFormat;   // the output extension: xpm, png, ppm, pgm, pam or pnm
    int jobs = 1;           // worker processes
    ConvertOptions convert;
};

// Converts every input into outputDir/<input's name without extension>.<toFormat>.
// Prints a progress line on standard error when it is a terminal, then every warning
// and the summary: the count converted on standard output, each failure with its cause
// on standard error. Returns 0 when every file was converted, 1 otherwise.
int convertBatch(const Filter &filter, const BatchOptions &options);

}  // namespace xpmtool
