// tree_walk.h: the files below a folder named on the command line, each with its path
// relative to that folder; links to folders followed only on request, every folder
// entered once (by device and inode), so that a loop of links cannot hang the walk.
#pragma once

#include "host/message.h"

#include <cstddef>
#include <string>
#include <vector>

namespace xpmtool {

// A file the walk found.
struct TreeFile {
    std::string path;      // the folder as named, then the path below it
    std::string relative;  // the path below the folder ("a/b.xpm")
};

struct WalkOptions {
    bool recursive = false;    // descend into subfolders (-r)
    bool followLinks = false;  // enter a symbolic link to a folder (--follow-links)
    // A folder never entered, nor listed (the output folder of a batch); "" for none.
    std::string excluded;
};

struct TreeWalk {
    // Every entry that is not a folder (a regular file, a link to one, and what else
    // stands there: the caller decides what it reads), in byte order of the names within
    // each folder, a folder's files before its subfolders'.
    std::vector<TreeFile> files;
    std::size_t linksNotFollowed = 0;  // links to folders left alone, without followLinks
    std::size_t foldersSeenAgain = 0;  // folders reached a second time through a link
    std::vector<Message> failures;     // the folders that could not be read
};

// Whether path names a folder, through its symbolic links.
bool isFolder(const std::string &path);

// Walks the folder root: its own entries, and with recursive every subfolder's.
TreeWalk walkFolder(const std::string &root, const WalkOptions &options);

}  // namespace xpmtool
