#pragma once

#include <string>
#include <string_view>

namespace lumarind {

// The file of the given name in the root folder: root, "/" and the name, with
// no separator added after the file system's top "/". A root that already ends
// with "/" gives a doubled separator, which names the same file.
std::string TargetFile(std::string_view root, std::string_view name);

// Deletes the seven album files from `folder`, ignoring every failure.
void RemoveAlbumFiles(std::string_view folder);

}  // namespace lumarind
