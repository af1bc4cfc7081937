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

// The path of what `fullPath` names when every segment is matched without
// regard to ASCII letter case; nothing when some segment matches no entry.
// A segment's exact name wins; among names that differ only in case, the
// first in byte order does.
std::optional<std::string> ResolveWithoutCase(const std::string& fullPath);

enum class EntryType { None, File, Folder };

struct FoundEntry {
    std::string path;  // as on disk
    EntryType type = EntryType::None;
};

// ResolveWithoutCase and TypeOfEntry at once, with one look at the disk when
// the names are spelled as on disk.
std::optional<FoundEntry> FindWithoutCase(const std::string& fullPath);
// What the resolved path names: a regular file, a folder, or neither.
EntryType TypeOfEntry(const std::string& resolvedPath);

}  // namespace lumarind
