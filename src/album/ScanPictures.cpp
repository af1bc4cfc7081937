#include "album/ScanPictures.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "album/AlbumTexts.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

using Extensions = std::initializer_list<std::string_view>;

bool isPictureName(std::string_view name, Extensions extensions)
{
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = name.substr(dot);
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](std::string_view wanted) { return SameText(extension, wanted); });
}

// Other: what the server would never answer with a file (a link that leads
// nowhere, a device, a pipe), so it is no picture of the album.
enum class EntryKind { File, Folder, LinkedFolder, Other };

EntryKind kindOf(const std::string& path, unsigned char type)
{
    if (type == DT_DIR)
        return EntryKind::Folder;
    if (type == DT_REG)
        return EntryKind::File;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return EntryKind::Other;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return EntryKind::Other;
    if (S_ISREG(info.st_mode))
        return EntryKind::File;
    if (!S_ISDIR(info.st_mode))
        return EntryKind::Other;
    if (type == DT_LNK)
        return EntryKind::LinkedFolder;
    struct stat own {};
    return ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode) ? EntryKind::LinkedFolder
                                                                    : EntryKind::Folder;
}

// Returns false when the folder cannot be listed; `folder` ends with "/".
bool scanFolder(const std::string& folder, bool includeSubfolders, Extensions extensions,
                std::vector<std::string>& list)
{
    const DirHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return false;
    std::string path = folder;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        path.resize(folder.size());
        path += name;
        switch (kindOf(path, entry->d_type)) {
        case EntryKind::File:
            if (isPictureName(name, extensions))
                list.push_back(path);
            break;
        case EntryKind::Folder:
            if (includeSubfolders)
                scanFolder(path + "/", true, extensions, list);
            break;
        case EntryKind::LinkedFolder:
            // Not followed: a link back up the tree would never end the scan.
        case EntryKind::Other:
            break;
        }
    }
    return true;
}

bool scanRoot(std::string folder, bool includeSubfolders, Extensions extensions, std::vector<std::string>& list)
{
    if (folder.empty())
        return false;  // not the file system's top: an unset root names no folder
    if (folder.back() != '/')
        folder += '/';
    return scanFolder(folder, includeSubfolders, extensions, list) && !list.empty();
}

}  // namespace

bool ScanPictures(std::string folder, bool includeSubfolders, std::vector<std::string>& list)
{
    return scanRoot(std::move(folder), includeSubfolders, {album_texts::kPictureExtension}, list);
}

bool ScanAlbumPictures(std::string folder, std::vector<std::string>& list)
{
    return scanRoot(std::move(folder), true, {album_texts::kPictureExtension, album_texts::kJpegExtension}, list);
}

bool IsAlbumPictureName(std::string_view name)
{
    return isPictureName(name, {album_texts::kPictureExtension, album_texts::kJpegExtension});
}

int ListingError(const std::string& folder)
{
    const DirHandle dir(::opendir(folder.c_str()));
    return dir ? 0 : errno;
}

bool ReachableByRequest(std::string_view relative)
{
    return relative.find('\\') == std::string_view::npos &&
           !StartsWithText("/" + std::string(relative), album_texts::kSessionPagePrefix);
}

}  // namespace lumarind
