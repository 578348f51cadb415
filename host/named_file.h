// named_file.h: the record that names a file as the tool works on it: the path that is
// opened and the name that messages give it (a staged or temporary file has both).
#pragma once

#include <string>

namespace xpmtool {

struct NamedFile {
    std::string path;  // the file that is opened
    std::string name;  // how messages name it: "standard input", or the target of a temporary file
};

}  // namespace xpmtool
