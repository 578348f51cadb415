// text.cpp: errno sentences and file extensions.
#include "host/text.h"

#include <cctype>
#include <cstring>

namespace xpmtool {

std::string errnoText(int error) {
    char buffer[256];
    // The GNU strerror_r, safe when conversions run on several threads.
    return strerror_r(error, buffer, sizeof buffer);
}

std::string extensionOf(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(base.substr(dot + 1));
    for (char &ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ext;
}

}  // namespace xpmtool
