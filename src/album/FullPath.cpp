#include "album/FullPath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "base/TextUtil.h"

namespace lumarind {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string workingFolder()
{
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string("/");
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

EntryType typeOf(const struct stat& info)
{
    if (S_ISREG(info.st_mode))
        return EntryType::File;
    return S_ISDIR(info.st_mode) ? EntryType::Folder : EntryType::None;
}

// The entry of `folder` named `name` without regard to case, if any.
std::optional<std::string> entryWithoutCase(const std::string& folder, std::string_view name)
{
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "/" : folder.c_str()));
    if (!dir)
        return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate = entry->d_name;
        if (SameText(candidate, name) && (!best || candidate < *best))
            best = std::string(candidate);
    }
    return best;
}

}  // namespace

std::string FullPath(std::string_view text)
{
    std::string base;
    if (text.empty() || !isSeparator(text.front()))
        base = workingFolder() + '/';
    std::string path;
    path.reserve(base.size() + text.size() + 1);
    // Segments are appended as they come; ".." takes the last one off again.
    const auto addSegments = [&path](std::string_view rest) {
        while (!rest.empty()) {
            std::size_t length = 0;
            while (length < rest.size() && !isSeparator(rest[length]))
                ++length;
            const std::string_view segment = rest.substr(0, length);
            rest.remove_prefix(length < rest.size() ? length + 1 : length);
            if (segment.empty() || segment == ".")
                continue;
            if (segment == "..") {
                if (!path.empty())
                    path.resize(path.rfind('/'));
                continue;
            }
            path += '/';
            path += segment;
        }
    };
    addSegments(base);
    addSegments(text);
    if (path.empty() || text.empty() || isSeparator(text.back()))
        path += '/';
    return path;
}

std::string AlbumRoot(std::string_view rootText)
{
    if (rootText.empty())
        return {};
    std::string root = FullPath(rootText);
    if (root.size() > 1 && root.back() == '/')
        root.pop_back();  // FullPath leaves at most one
    return root;
}

bool InsideRoot(std::string_view path, std::string_view root)
{
    if (root.empty() || !path.starts_with(root))
        return false;
    return path.size() == root.size() || root.back() == '/' || path[root.size()] == '/';
}

std::optional<std::string> ResolveWithoutCase(const std::string& root, const std::string& fullPath)
{
    // The system would end the path at a NUL byte and find another entry than
    // the one asked for.
    if (fullPath.find('\0') != std::string::npos || !InsideRoot(fullPath, root))
        return std::nullopt;
    if (exists(fullPath))
        return fullPath;  // the usual case: the names are spelled as on disk
    // Only the names below the root are looked up: a spelling that differs
    // from the root's own must never lead to a folder beside or above it.
    std::string resolved = root == "/" ? std::string() : root;
    std::size_t at = resolved.size();
    while (at < fullPath.size()) {
        const std::size_t next = fullPath.find('/', at + 1);
        const std::size_t end = next == std::string::npos ? fullPath.size() : next;
        const std::string_view segment = std::string_view(fullPath).substr(at + 1, end - at - 1);
        at = end;
        if (segment.empty())
            continue;
        const std::string exact = resolved + "/" + std::string(segment);
        if (exists(exact)) {
            resolved = exact;
            continue;
        }
        const auto name = entryWithoutCase(resolved, segment);
        if (!name)
            return std::nullopt;
        resolved += "/" + *name;
    }
    if (resolved.empty() || fullPath.back() == '/')
        resolved += '/';
    return resolved;
}

EntryType TypeOfEntry(const std::string& resolvedPath)
{
    struct stat info {};
    return ::stat(resolvedPath.c_str(), &info) == 0 ? typeOf(info) : EntryType::None;
}

std::optional<FoundEntry> FindWithoutCase(const std::string& root, const std::string& fullPath)
{
    if (!InsideRoot(fullPath, root))
        return std::nullopt;
    struct stat info {};
    if (fullPath.find('\0') == std::string::npos && ::stat(fullPath.c_str(), &info) == 0)
        return FoundEntry{fullPath, typeOf(info)};
    auto resolved = ResolveWithoutCase(root, fullPath);
    if (!resolved)
        return std::nullopt;
    const EntryType type = TypeOfEntry(*resolved);
    return FoundEntry{std::move(*resolved), type};
}

}  // namespace lumarind
