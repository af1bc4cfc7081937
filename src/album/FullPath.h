#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumarind {

// The absolute, normalised form of `text`, with no file-system access: "/" and
// "\" both separate; runs of separators count as one; "." segments go; ".."
// takes away the segment before it and is ignored at the top. A relative text
// is taken from the working folder. A trailing separator stays.
std::string FullPath(std::string_view text);

// The root folder as every request and every publish uses it, whatever way it
// was typed: its FullPath without a trailing separator ("/" stays "/"). An
// empty text stays empty: it names no folder, not the working folder.
std::string AlbumRoot(std::string_view rootText);

// Whether the normalised `path` lies in the folder `root` (an AlbumRoot),
// compared byte for byte: the root itself, or the root followed by a
// separator, so that "/x/Photos" takes in neither "/x/PHOTOS" nor
// "/x/PhotosOld". Nothing lies in an empty root.
bool InsideRoot(std::string_view path, std::string_view root);

// The path of what `fullPath` (normalised, inside `root`) names when every
// segment below the root is matched without regard to ASCII letter case;
// nothing when some segment matches no entry or the path is not inside the
// root. The root's own spelling is taken as it is, never corrected. A
// segment's exact name wins; among names that differ only in case, the first
// in byte order does.
std::optional<std::string> ResolveWithoutCase(const std::string& root, const std::string& fullPath);

enum class EntryType { None, File, Folder };

struct FoundEntry {
    std::string path;  // as on disk
    EntryType type = EntryType::None;
};

// ResolveWithoutCase and TypeOfEntry at once, with one look at the disk when
// the names are spelled as on disk.
std::optional<FoundEntry> FindWithoutCase(const std::string& root, const std::string& fullPath);
// What the resolved path names: a regular file, a folder, or neither.
EntryType TypeOfEntry(const std::string& resolvedPath);

}  // namespace lumarind
