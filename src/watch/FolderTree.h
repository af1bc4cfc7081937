#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumarind {

// Which files of the tree matter, by name; an empty filter takes every file.
using FileNameFilter = std::function<bool(std::string_view name)>;

// The folders a watch leaves out, with all below them: hidden ones (caches,
// version control, a desktop's thumbnails).
bool IsHiddenName(std::string_view name);

// The sub-folders of `folder` that belong to the watched tree: neither hidden
// nor links (a link back up the tree would never end a walk). Full paths.
std::vector<std::string> WatchedSubfolders(const std::string& folder);

// The size and modification time of a file, which a change to it moves.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};

// Every file the filter takes in the folder and its watched sub-folders, by
// full path: what listing the tree again is compared with. An unreadable
// folder adds nothing.
std::map<std::string, FileStamp> ListFolderTree(const std::string& root, const FileNameFilter& relevant);

}  // namespace lumarind
