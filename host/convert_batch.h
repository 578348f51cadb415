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
    std::vector<std::string> inputs;  // files and folders
    std::string outputDir;            // created when missing; "" writes each output beside its input
    std::string toFormat;             // the output extension: xpm, png, ppm, pgm, pam or pnm
    int jobs = 1;                     // worker processes
    bool quiet = false;               // no notes, no progress line (--quiet)
    bool recursive = false;           // a folder's subfolders too (-r)
    bool followLinks = false;         // links to folders inside a tree entered (--follow-links)
    bool inPlace = false;             // an output that is its input replaces it (--in-place)
    bool dryRun = false;              // nothing converted: what would be written is listed
    ConvertOptions convert;
};

// What a batch did.
struct BatchSummary {
    Failure failure;                     // the batch did not run (the output folder)
    std::size_t count = 0;               // inputs
    std::size_t converted = 0;           // files written (with a dry run: that would be)
    std::size_t notImages = 0;           // files of a tree left out: no format the tool reads
    std::size_t linksNotFollowed = 0;    // links to folders inside a tree left out
    std::size_t foldersSeenAgain = 0;    // folders that a link led back to, not entered again
    std::vector<std::string> planned;    // with a dry run: "IN -> OUT" for each file it would write
    std::vector<Message> warnings;       // notes and warnings of the files written, in the order of the files
    std::vector<Message> failures;       // each file that failed, with its cause
    std::vector<Message> unreadFolders;  // each folder of a tree that could not be read
};

// Converts every input: a file into outputDir/<its name without extension>.<toFormat>,
// a folder's files into outputDir/<their path below the folder, extension replaced>
// (planBatch, batch_plan.h), or each beside its input; with a progress line on
// standard error when it is a terminal (and not quiet). SIGXFSZ is ignored from its
// start: a file beyond the file-size limit fails, the batch goes on. A dry run
// converts nothing and makes no folder.
BatchSummary convertBatch(const Filter &filter, const BatchOptions &options);

// Prints the summary: every warning, the count converted on standard output (with a
// dry run, each file it would write first), each failure with its cause on standard
// error. Returns 0 when every file was (or would be) converted, 1 otherwise.
int printSummary(const BatchSummary &summary, const BatchOptions &options);

}  // namespace xpmtool
