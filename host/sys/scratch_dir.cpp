// scratch_dir.cpp: mkdtemp in TMPDIR, with the folder and each file in it registered
// for removal.
#include "host/sys/scratch_dir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace xpmtool {

// Registers the name and creates nothing on disk; create() must have succeeded first, since an
// empty folder_ would turn the name "input" into "/input".
Failure ScratchDir::file(std::string_view name, std::string &path) {
    path = folder_.path() + "/" + std::string(name);
    // Built in place because a TempPath cannot be copied; after a failed adopt it stays in files_,
    // whose destruction still removes the path.
    if (!files_.emplace_back().adopt(path, cleanup::TempPath::File))
        return Message(Message::Create, path, cleanup::kRegistryFull);
    return {};
}

Failure ScratchDir::create() {
    if (!folder_.empty()) return {};
    const char *tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(base, ec);
    if (!ec) base = absolute.string();
    std::string pattern = base + "/xpmtool-XXXXXX";
    // Held until the return, so that no handled signal ends the tool between mkdtemp and adopt and
    // leaves an unregistered folder behind.
    cleanup::SignalsHeld held;
    if (mkdtemp(pattern.data()) == nullptr) return systemError(Message::MakeFolder, base, errno);
    if (!folder_.adopt(std::move(pattern), cleanup::TempPath::Folder))
        return Message(Message::MakeFolder, base, cleanup::kRegistryFull);
    return {};
}

}  // namespace xpmtool
