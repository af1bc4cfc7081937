#pragma once

#include <string>
#include <vector>

namespace lumarind {

// Appends the full path of every ".jpg" file (extension compared without
// regard to case) under `folder` to `list`, in the order the file system lists
// them, sub-folders depth first where they are met when `includeSubfolders`.
// Returns false when `folder` cannot be listed, else whether `list` is non-empty.
bool ScanPictures(std::string folder, bool includeSubfolders, std::vector<std::string>& list);

}  // namespace lumarind
