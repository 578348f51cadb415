// text.h: the host's text helpers: file names in UTF-16 for the kernel, and the
// system's description of an errno value.
#pragma once

#include "internal/utf16.h"

#include <string>
#include <string_view>

namespace xpmtool {

// The system's sentence for an errno value, e.g. "No such file or directory".
std::string errnoText(int error);

// The lower-case extension of a path without its dot ("png" for "a/b.PNG"), or "".
std::string extensionOf(std::string_view path);

}  // namespace xpmtool
