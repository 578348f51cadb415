// reading.h: one call's reading: its dialect (the contract's, or X11's), its switches
// and the host's limits, and what the call reports back: the depth delivered, the
// specifications X11 lacks, and why and where a failed call failed.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "reader/code_map.h"

#include <cstdint>
#include <string_view>

namespace xpmfilter {

// Color specifications that X11 does not know, each counted once (compared folded) and
// stored into the host's buffer, with a NUL behind it, while whole ones fit.
class UnknownSpecs {
public:
    UnknownSpecs() = default;
    UnknownSpecs(char *buffer, uint32_t size) noexcept : buffer_(buffer), size_(buffer ? size : 0) {}

    // False when the kernel refuses a block for the list.
    bool add(std::string_view spec) noexcept;

    uint32_t count() const noexcept { return count_; }
    uint32_t used() const noexcept { return used_; }

private:
    CodeMap seen_;  // a 64-bit hash of each folded specification
    char *buffer_ = nullptr;
    uint32_t size_ = 0;
    uint32_t used_ = 0;
    uint32_t count_ = 0;
    bool full_ = false;  // one did not fit: later ones are counted, not stored
};

// The two grammars of XPM a call reads by: the contract's (fltInfo, fltLoad, and the
// With calls without FLT_READ_X11), and X11's.
enum class Dialect : uint8_t { contract, x11 };

// The reading one call makes, held in its context: the switches come in with the call,
// the findings go back to the host's record when it ends.
struct Reading {
    Dialect dialect = Dialect::contract;
    bool matchBitmap = false;             // a load refuses a file unlike the host's bitmap
    XpmDetailCallback details = nullptr;  // X11 reading: the file's details go here
    void *detailsContext = nullptr;
    bool limits = false;     // the host's limits below are in force
    uint32_t maxWidth = 0;   // with limits: the largest width, height and pixel count;
    uint32_t maxHeight = 0;  // 0 for none
    uint32_t maxPixels = 0;
    uint32_t bitsPerPixel = 0;  // the depth of the rows, once known
    UnknownSpecs unknown;
    // A failed call's fault (FLT_FAULT_...) and the byte offset in the file where it
    // showed; FLT_FAULT_NONE for a failure that is not the file's.
    uint32_t failReason = FLT_FAULT_NONE;
    uint32_t failOffset = 0;

    // Whether the values string's sizes must make sense: a negative width, height or
    // characters per pixel, or rows of more than 4 GiB in all, are refused. The
    // contract's reading takes them (its probe must); X11 reading, as X11's reader, and
    // a host that sets limits do not.
    bool checksSizes() const noexcept { return dialect == Dialect::x11 || limits; }
};

// The record's switches, checked: true with *out set up, false (-13 for the host) for a
// size below the smallest record, an unknown flag, FLT_READ_DETAILS without
// FLT_READ_X11 or without a callback, or a flag whose fields lie beyond the record's
// size. The record's fault fields, where its size covers them, are set to 0.
bool xpmAcceptOptions(XpmReadOptions &record, Reading *out) noexcept;

// The call's result and what it found, into the record: the fault and its offset only
// when status is a failure (both 0 on success), and only where the size covers them.
void xpmReportOptions(const Reading &read, StatusCode status, XpmReadOptions *record) noexcept;

// How the values string's numbers fare against the reading's checks (none unless
// checksSizes), in this order: a negative width, height or characters per pixel, the
// host's limits, then rows of more than 4 GiB in all.
enum class SizeCheck : uint8_t { pass, badSize, overLimit };
SizeCheck xpmCheckSizes(const Reading &read, int32_t width, int32_t height, int32_t charsPerPixel,
                        uint32_t bitsPerPixel) noexcept;

// Records a fault of the file at offset, unless one is recorded already (the first,
// innermost, finding names it), and returns status.
inline StatusCode xpmFault(Reading &read, StatusCode status, uint32_t reason, uint32_t offset) noexcept {
    if (read.failReason == FLT_FAULT_NONE) {
        read.failReason = reason;
        read.failOffset = offset;
    }
    return status;
}

}  // namespace xpmfilter
