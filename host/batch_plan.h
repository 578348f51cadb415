// batch_plan.h: what a batch converts, worked out before any conversion: the files and
// folder trees named on the command line, the files of a tree that are no image left
// out, each input's output name (in the output folder or beside the input), and the
// inputs refused because their output is another's or the input itself.
#pragma once

#include "host/convert_batch.h"
#include "host/image/filter_loader.h"
#include "host/message.h"

#include <cstddef>
#include <string>
#include <vector>

namespace xpmtool {

struct BatchItem {
    std::string input;
    std::string output;
    Failure refused;  // not converted, and why
};

struct BatchPlan {
    std::vector<BatchItem> items;
    std::size_t notImages = 0;         // files of a tree that hold no format the tool reads
    std::size_t linksNotFollowed = 0;  // links to folders inside a tree, without --follow-links
    std::size_t foldersSeenAgain = 0;  // folders that a link led back to
    std::vector<Message> failures;     // the folders that could not be read
};

// The plan of the batch that options describe (its inputs, output folder or beside,
// recursive, links, in place). A folder's files (and with recursive its subfolders')
// are inputs when their content is a format the tool reads, or when their name ends in
// one's extension (a damaged icon.xpm fails, with its cause); the others are counted.
// An input given by name is always an input.
BatchPlan planBatch(const Filter &filter, const BatchOptions &options);

}  // namespace xpmtool
