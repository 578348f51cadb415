// tree_walk.cpp: the walk over a folder tree with an explicit stack of folders, the
// entries of each read at once and sorted, and the device and inode of each folder kept.
#include "host/sys/tree_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

namespace xpmtool {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

// The names in the folder at path, sorted, without . and ..; false with errno set when
// it cannot be read.
bool readFolder(const std::string &path, std::vector<std::string> &names) {
    DIR *folder = opendir(path.c_str());
    if (folder == nullptr) return false;
    errno = 0;
    while (const dirent *entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    const int cause = errno;
    closedir(folder);
    errno = cause;
    if (cause != 0) return false;
    std::sort(names.begin(), names.end());
    return true;
}

std::string joined(const std::string &folder, const std::string &name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

bool isFolder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TreeWalk walkFolder(const std::string &root, const WalkOptions &options) {
    TreeWalk walk;
    struct stat st;
    // Each folder entered, by device and inode: a link back to one is not entered again.
    std::set<FolderId> entered;
    if (stat(root.c_str(), &st) == 0) entered.emplace(st.st_dev, st.st_ino);
    FolderId excludedId{};
    const bool excluding = !options.excluded.empty() && stat(options.excluded.c_str(), &st) == 0;
    if (excluding) excludedId = {st.st_dev, st.st_ino};

    // Folders still to read: the path to read and the path below the root. Taken from
    // the back, subfolders pushed in reverse, so they are read in name order.
    std::vector<std::pair<std::string, std::string>> pending{{root, ""}};
    while (!pending.empty()) {
        auto [path, relative] = std::move(pending.back());
        pending.pop_back();
        std::vector<std::string> names;
        if (!readFolder(path, names)) {
            walk.failures.push_back(systemError(Message::CannotRead, path, errno));
            continue;
        }
        std::vector<std::pair<std::string, std::string>> subfolders;
        for (const std::string &name : names) {
            const std::string entryPath = joined(path, name);
            const std::string entryRelative = joined(relative, name);
            struct stat link, target;
            if (lstat(entryPath.c_str(), &link) != 0) {
                walk.failures.push_back(systemError(Message::CannotRead, entryPath, errno));
                continue;
            }
            const bool isLink = S_ISLNK(link.st_mode);
            const bool folder =
                isLink ? stat(entryPath.c_str(), &target) == 0 && S_ISDIR(target.st_mode) : S_ISDIR(link.st_mode);
            if (!folder) {
                walk.files.push_back({entryPath, entryRelative});
                continue;
            }
            if (!isLink) target = link;
            const FolderId id{target.st_dev, target.st_ino};
            if (excluding && id == excludedId) continue;
            if (!options.recursive) continue;
            if (isLink && !options.followLinks) {
                ++walk.linksNotFollowed;
                continue;
            }
            if (!entered.emplace(id).second) {
                ++walk.foldersSeenAgain;
                continue;
            }
            subfolders.emplace_back(entryPath, entryRelative);
        }
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back(std::move(*it));
    }
    return walk;
}

}  // namespace xpmtool
