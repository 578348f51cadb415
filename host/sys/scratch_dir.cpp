// scratch_dir.cpp: mkdtemp in TMPDIR, with the folder and each file in it registered
// for removal.
#include "host/sys/scratch_dir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace xpmtool {

std::string ScratchDir::file(std::string_view name) {
    return files_.emplace_back(path() + "/" + std::string(name), cleanup::TempPath::File).path();
}

Failure ScratchDir::create() {
    if (!folder_.empty()) return {};
    const char *tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(base, ec);
    if (!ec) base = absolute.string();
    std::string pattern = base + "/xpmtool-XXXXXX";
    cleanup::SignalsHeld held;
    if (mkdtemp(pattern.data()) == nullptr) return systemError(Message::MakeFolder, base, errno);
    folder_.adopt(std::move(pattern), cleanup::TempPath::Folder);
    return {};
}

}  // namespace xpmtool
