/*
 * Walks folders with opendir/readdir and sorts entries into folders, files and others, using
 * readdir's type or, where that is unknown, lstat. WatchedSubfolders gives one level of non-hidden
 * folders. ListFolderTree walks the whole tree with an explicit stack and records the size and
 * modification time of each file the filter takes. Links are classed as files, so a link to a
 * folder is never entered and a link loop cannot make a walk endless.
 */
#include "watch/FolderTree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

namespace lumarind {

namespace {

// Lets unique_ptr close the directory stream on every way out of listFolder.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

enum class Kind { Folder, File, Other };

// Links to files count as files (the album serves what they lead to); links
// to folders are never followed.
Kind kindOf(const std::string& path, unsigned char type)
{
    if (type == DT_DIR)
        return Kind::Folder;
    if (type == DT_REG || type == DT_LNK)
        return Kind::File;
    // DT_UNKNOWN comes from file systems that do not fill d_type; only then is lstat asked.
    if (type != DT_UNKNOWN)
        return Kind::Other;
    struct stat info {};
    // lstat, not stat, so a link to a folder shows as a link and is classed as a file, never as a
    // folder.
    if (::lstat(path.c_str(), &info) != 0)
        return Kind::Other;
    if (S_ISDIR(info.st_mode))
        return Kind::Folder;
    return S_ISREG(info.st_mode) || S_ISLNK(info.st_mode) ? Kind::File : Kind::Other;
}

std::string childPath(const std::string& folder, const char* name)
{
    std::string path = folder;
    // Adds a separator unless the folder already ends in one: "/" and "a.jpg" give "/a.jpg", not
    // "//a.jpg".
    if (path.empty() || path.back() != '/')
        path += '/';
    return path += name;
}

// Calls `onEntry(path, name, kind)` for each entry of `folder` but "." and "..".
template <typename OnEntry>
void listFolder(const std::string& folder, OnEntry&& onEntry)
{
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    // A missing or unreadable folder yields no entries and no error.
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const std::string path = childPath(folder, name);
        onEntry(path, std::string_view(name), kindOf(path, entry->d_type));
    }
}

}  // namespace

bool IsHiddenName(std::string_view name)
{
    return !name.empty() && name.front() == '.';
}

std::vector<std::string> WatchedSubfolders(const std::string& folder)
{
    std::vector<std::string> subfolders;
    listFolder(folder, [&](const std::string& path, std::string_view name, Kind kind) {
        if (kind == Kind::Folder && !IsHiddenName(name))
            subfolders.push_back(path);
    });
    return subfolders;
}

std::map<std::string, FileStamp> ListFolderTree(const std::string& root, const FileNameFilter& relevant)
{
    std::map<std::string, FileStamp> files;
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        // Taken from the back, so the walk is depth-first; the order does not matter because
        // results go into a sorted map.
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        listFolder(folder, [&](const std::string& path, std::string_view name, Kind kind) {
            if (kind == Kind::Folder) {
                if (!IsHiddenName(name))
                    pending.push_back(path);
            } else if (kind == Kind::File && (!relevant || relevant(name))) {
                // If stat fails because the file went between readdir and here, the file is still
                // listed, with a zero stamp.
                FileStamp stamp;
                struct stat info {};
                if (::stat(path.c_str(), &info) == 0) {
                    stamp.size = info.st_size;
                    // stat follows links, so a link's stamp is its target's; 2 s and 5 ns give
                    // 2000000005.
                    stamp.modified = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
                }
                files.emplace(path, stamp);
            }
        });
    }
    return files;
}

}  // namespace lumarind
