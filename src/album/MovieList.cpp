#include "album/MovieList.h"

#include <vector>

#include "album/AlbumFiles.h"
#include "album/AlbumTexts.h"
#include "album/EncodeEntry.h"
#include "album/FileIO.h"
#include "album/ScanPictures.h"

namespace lumarind {

namespace texts = album_texts;

namespace {

// "/" + name directly in the root, else the first folder, "/" and the rest
// joined by "\".
std::string pictureEntry(std::string_view relative)
{
    const auto first = relative.find('/');
    if (first == std::string_view::npos)
        return "/" + std::string(relative);
    std::string entry(relative);
    for (std::size_t i = first + 1; i < entry.size(); ++i)
        if (entry[i] == '/')
            entry[i] = '\\';
    return entry;
}

}  // namespace

std::optional<std::string> MovieListEntry(std::string_view root, std::string_view fullPath)
{
    std::string_view relative = fullPath;
    if (relative.substr(0, root.size()) == root) {
        relative.remove_prefix(root.size());
        if (!root.empty() && root.back() != '/' && !relative.empty() && relative.front() == '/')
            relative.remove_prefix(1);
    }
    if (!ReachableByRequest(relative))
        return std::nullopt;
    // The list is read by XML parsers and its entries are requested as
    // addresses: a name such as "Tom & Jerry.jpg" or one that is not UTF-8,
    // written as it is, would make the whole list unreadable or the picture
    // unreachable.
    return EncodeEntry(pictureEntry(relative));
}

std::string MovieListItem(const std::string& entry)
{
    return "<Item url=\"" + entry + "\" link=\"" + entry + "\" />";
}

bool RefreshMovieList(const std::string& root)
{
    std::vector<std::string> found;
    if (!ScanPictures(root, true, found) && ListingError(root) != 0)
        return false;
    std::vector<std::string> lines{std::string(texts::kMovieListHead)};
    for (const std::string& path : found)
        if (const auto entry = MovieListEntry(root, path))
            lines.push_back(MovieListItem(*entry));
    lines.emplace_back(texts::kMovieListTail);

    const std::string file = TargetFile(root, texts::kMovieListFile);
    std::string written;
    const bool exists = ReadFileContents(file, written);
    const bool listsNothing = lines.size() == 2;
    if ((!exists && listsNothing) || (exists && written == JoinLines(lines)))
        return false;
    WriteTextLines(file, lines);
    return true;
}

}  // namespace lumarind
