#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumarind {

// The entry movielist.xml gives the picture at `fullPath` (under `root`, an
// AlbumRoot): "/" + name directly in the root, else the first folder, "/"
// and the rest joined by "\", encoded for XML and for addresses. Nothing for
// a picture no request could reach.
std::optional<std::string> MovieListEntry(std::string_view root, std::string_view fullPath);

// The line of movielist.xml that lists an entry.
std::string MovieListItem(const std::string& entry);

// Lists the ".jpg" pictures under `root` (an AlbumRoot) into its movielist.xml
// again, as publishing does, while the album is served. The file is written
// only when its contents change: a root without pictures gets no list where
// it had none, and an empty one where it had one, which would otherwise name
// pictures that have gone. A root that cannot be listed keeps its list.
// Returns whether the file was written; throws ECreateFileError.
bool RefreshMovieList(const std::string& root);

}  // namespace lumarind
