// standard_saver.h: the writer behind fltSaveWith, which writes a host image as a
// standard XPM file of as many exact colors as it holds, with the details the host gives.
#pragma once

#include <xpmfilter/xpmfilter.h>

namespace xpmfilter {

// Writes the request's bitmap as described at fltSaveWith: 1 when the whole file was
// written and closed; -13 for a record refused (options->refusedField and refusedIndex
// name the part; nothing is opened, and no row is fetched for a refusal that the record
// alone shows); -27 for a depth other than 8, 16, 24, 32, an 8-bit image without a
// usable color count, a negative height or a width above 2147483647; -14 when the file
// cannot be created; beginGetRows' own result when it is not 1; -1 when a block cannot
// be had; -9 when krnGetPalette, getRows, a write or the final close fails, or when the
// rows of the writing pass hold a color the gathering pass did not see. request and
// options are not null.
StatusCode xpmWriteWith(SaveRequest *request, XpmWriteOptions *options);

}  // namespace xpmfilter
