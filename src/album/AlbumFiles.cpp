#include "album/AlbumFiles.h"

#include <unistd.h>

#include "album/AlbumTexts.h"

namespace lumarind {

std::string TargetFile(std::string_view root, std::string_view name)
{
    std::string path(root);
    if (root != "/")
        path += '/';
    path += name;
    return path;
}

void RemoveAlbumFiles(std::string_view folder)
{
    if (folder.empty())
        return;  // an unset root names no folder; never delete relative to the working folder
    for (const std::string_view name : album_texts::kAlbumFiles)
        ::unlink(TargetFile(folder, name).c_str());
}

}  // namespace lumarind
