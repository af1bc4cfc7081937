#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumarind {

// Appends the full path of every ".jpg" file (extension compared without
// regard to case) under `folder` to `list`, in the order the file system lists
// them, sub-folders depth first where they are met when `includeSubfolders`.
// Returns false when `folder` cannot be listed, else whether `list` is non-empty.
bool ScanPictures(std::string folder, bool includeSubfolders, std::vector<std::string>& list);

// The same for the album a browser sees: ".jpg" and ".jpeg" files, in every
// sub-folder.
bool ScanAlbumPictures(std::string folder, std::vector<std::string>& list);

// Whether a file of this name is a picture of the album a browser sees:
// ".jpg" or ".jpeg", without regard to case.
bool IsAlbumPictureName(std::string_view name);

// Why `folder` cannot be listed (an errno value), or 0 when it can.
int ListingError(const std::string& folder);

// Whether a request can reach the picture at `relative` (its path below the
// root, "/"-separated): the server reads "\" in a request as a separator and
// answers every path under the session prefix with the session page, so such
// a picture would only ever give an error.
bool ReachableByRequest(std::string_view relative);

}  // namespace lumarind
