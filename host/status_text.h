// status_text.h: the sentences that the tool prints for the filter's status codes and
// for the host's own callback results, one table for every operation.
#pragma once

#include <xpmfilter/xpmfilter.h>

#include <string>
#include <string_view>

namespace xpmtool {

// Results of the host's own callbacks; the filter passes them on unchanged.
inline constexpr StatusCode HOST_ROW_OUT_OF_RANGE = -1001;  // a row index outside the bitmap
inline constexpr StatusCode HOST_BAD_ROW_BUFFER = -1002;    // getRows given a buffer it did not lend

enum class Operation { Info, Load, Save };

// A sentence naming the file and the cause, e.g.
// "icon.xpm: corrupt data: a pixel code no color line defines, or the file ends early".
std::string statusSentence(Operation op, StatusCode status, std::string_view file);

}  // namespace xpmtool
