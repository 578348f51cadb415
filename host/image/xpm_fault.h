// xpm_fault.h: a fault the filter names in an XPM file (its reason and byte offset),
// told as the file's line and column and a sentence of its own, read from the file.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "host/message.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace xpmtool {

// What the host knows of the call that failed, beside the filter's reason and offset.
struct XpmFaultFacts {
    uint32_t reason = FLT_FAULT_NONE;
    uint32_t offset = 0;
    bool x11 = false;            // read as X11 reads it
    bool probed = false;         // the probe accepted the file: the fault is the load's
    FileInfo info{};             // the probe's answer, when probed
    uint32_t rowsDelivered = 0;  // rows the load delivered before the fault
    uint64_t maxPixels = 0;      // the limit the call was given
};

// The line and column (both from 1; the column counts bytes, a tab as one) of the byte
// at offset in text; an offset at or behind its end is the place behind its last byte.
struct TextPlace {
    uint32_t line = 1;
    uint32_t column = 1;
};
TextPlace placeAt(std::string_view text, uint32_t offset);

// The word for a reason in info --json: "values", "color line", "unknown code", "short
// row", "missing rows", "file ends", "read", "limit", "format"; "" for none.
const char *faultReasonName(uint32_t reason);

// The failure for a fault of the file at path, named name: "<name>:<line>:<column>:
// <sentence>", with its place; nothing when the reason is FLT_FAULT_NONE, or the probe's
// FLT_FAULT_FORMAT (no XPM file at all, which the format's own sentence tells).
Failure xpmFaultError(const std::string &path, const std::string &name, const XpmFaultFacts &facts);

}  // namespace xpmtool
