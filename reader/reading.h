// reading.h: one call's reading: its dialect (the contract's, or X11's), its switches,
// and what the call reports back: the depth delivered and the specifications X11 lacks.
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
    bool matchBitmap = false;   // a load refuses a file unlike the host's bitmap
    XpmDetailCallback details = nullptr;  // X11 reading: the file's details go here
    void *detailsContext = nullptr;
    uint32_t bitsPerPixel = 0;  // the depth of the rows, once known
    UnknownSpecs unknown;
};

// The record's switches, checked: true with *out set up, false (-13 for the host) for a
// size below the smallest record, an unknown flag, or FLT_READ_DETAILS without
// FLT_READ_X11, without a callback or in a record too small to hold one.
bool xpmAcceptOptions(const XpmReadOptions &record, Reading *out) noexcept;

// What the call found, into the record.
void xpmReportOptions(const Reading &read, XpmReadOptions *record) noexcept;

}  // namespace xpmfilter
