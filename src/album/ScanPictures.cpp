#include "album/ScanPictures.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "album/AlbumTexts.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool isPictureName(std::string_view name)
{
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos &&
           SameText(name.substr(dot), album_texts::kPictureExtension);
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
bool scanFolder(const std::string& folder, bool includeSubfolders, std::vector<std::string>& list)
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
            if (isPictureName(name))
                list.push_back(path);
            break;
        case EntryKind::Folder:
            if (includeSubfolders)
                scanFolder(path + "/", true, list);
            break;
        case EntryKind::LinkedFolder:
            // Not followed: a link back up the tree would never end the scan.
        case EntryKind::Other:
            break;
        }
    }
    return true;
}

}  // namespace

bool ScanPictures(std::string folder, bool includeSubfolders, std::vector<std::string>& list)
{
    if (folder.empty())
        return false;  // not the file system's top: an unset root names no folder
    if (folder.back() != '/')
        folder += '/';
    return scanFolder(folder, includeSubfolders, list) && !list.empty();
}

}  // namespace lumarind
