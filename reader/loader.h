// loader.h: xpmRead, the loader behind fltLoad: opens the file, reads the values string
// and the colors section, hands the host its palette, then has the rows decoded.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "reader/reading.h"

#include <cstdint>

namespace xpmfilter {

// Colors of specifications the format resolves by rule: "None" in any letter case
// (kNoneColor), and one that the specification parser rejects.
inline constexpr uint8_t kUnparsedColor[3] = {128, 128, 128};

// Loads the file the request names and delivers its rows. The loader raises nothing of
// its own, but an exception from the host's rowCallback passes through (fltLoad turns
// it into -9) after everything the load holds has been released and the file closed.
// The reading chooses the dialect (the contract's by default) and receives its findings.
StatusCode xpmRead(const LoadRequest *request);
StatusCode xpmRead(const LoadRequest *request, Reading &read);

}  // namespace xpmfilter
