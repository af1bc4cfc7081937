/*
 * Keeps each picture's previews in one directory: a text entry named by a hash of the path, and
 * two JPEG files named by that key and a version hashed from path, size, modification time and
 * pipeline version. Store writes both JPEGs atomically before the entry, and Find accepts an entry
 * only when its stamp and version match and both files have the recorded sizes. Prune and Remove
 * delete files by the key at the start of their names.
 */
#include "previews/PreviewCache.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "base/Hash64.h"
#include "base/TextUtil.h"
#include "previews/EPreviewError.h"
#include "previews/PreviewConstants.h"
#include "previews/PreviewPipeline.h"

namespace lumarind {

namespace {

// Followed by the pipeline version on the entry's first line, so raising kPipelineVersion makes
// every older entry unreadable.
constexpr std::string_view kEntryHeader = "lumarind preview entry";
constexpr std::string_view kEntrySuffix = ".entry";
constexpr std::size_t kKeyLength = 16;


std::string SizeText(ImageSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// Parses "2048x1536" as SizeText writes it; fails when there is no 'x' or either side is no 32-bit
// integer.
bool ParseSize(std::string_view text, ImageSize& size)
{
    const auto x = text.find('x');
    return x != std::string_view::npos && ParseInt32(text.substr(0, x), size.width) &&
           ParseInt32(text.substr(x + 1), size.height);
}

template <class Number>
bool ParseNumber(std::string_view text, Number& number)
{
    std::int64_t value = 0;
    if (!ParseInt64(text, value))
        return false;
    number = static_cast<Number>(value);
    return true;
}

// The failure text is one line of the entry file; a line break inside it would end the value
// early.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// Writes under a temporary name beside `path`, then renames it into place:
// a reader sees the whole old file or the whole new one.
void WriteAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    // Shared by all threads; with the process id it gives each temporary file its own name.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes, so a write error that only shows at flush still fails the check below.
        out.close();
        if (!out) {
            const int error = errno;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw EPreviewError("Cannot write " + path.string() + ": " + std::strerror(error));
        }
    }
    std::error_code error;
    // Rename replaces an existing file in one step; on failure the temporary is deleted so it does
    // not linger.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw EPreviewError("Cannot write " + path.string() + ": " + error.message());
    }
}

std::string_view AsText(const std::vector<unsigned char>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool HasSize(const std::filesystem::path& path, std::uint64_t size)
{
    std::error_code error;
    const auto actual = std::filesystem::file_size(path, error);
    return !error && actual == size;
}

}  // namespace

std::optional<PictureStamp> StampPicture(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    PictureStamp stamp;
    stamp.path = path;
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    // Seconds and nanoseconds joined into one number: 12 s and 5 ns give 12000000005, so a change
    // within one second still differs.
    stamp.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    return stamp;
}

std::string PathKey(const std::string& path)
{
    return Hash64().Add(path).Hex();
}

// The newline separates the path from the numbers; any change in size, time or kPipelineVersion
// gives a new version and new file names.
std::string StampVersion(const PictureStamp& stamp)
{
    return Hash64()
        .Add(stamp.path)
        .Add(std::string_view("\n"))
        .Add(static_cast<std::int64_t>(stamp.size))
        .Add(stamp.modified)
        .Add(kPipelineVersion)
        .Hex();
}

PreviewCache::PreviewCache(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::filesystem::path PreviewCache::DefaultDirectory()
{
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    if (cacheHome != nullptr && cacheHome[0] == '/')
        return std::filesystem::path(cacheHome) / "lumarind";
    const char* home = std::getenv("HOME");
    // With HOME unset or empty, the account's home directory from the password database, or /tmp
    // when that lookup fails.
    if (home == nullptr || home[0] == '\0') {
        const passwd* account = ::getpwuid(::getuid());
        home = account != nullptr ? account->pw_dir : "/tmp";
    }
    return std::filesystem::path(home) / ".cache" / "lumarind";
}

std::filesystem::path PreviewCache::PreviewFile(const PreviewEntry& entry) const
{
    return directory_ / (PathKey(entry.stamp.path) + "." + entry.version + ".preview.jpg");
}

std::filesystem::path PreviewCache::ThumbFile(const PreviewEntry& entry) const
{
    return directory_ / (PathKey(entry.stamp.path) + "." + entry.version + ".thumb.jpg");
}

std::optional<PreviewEntry> PreviewCache::Find(const PictureStamp& stamp) const
{
    std::optional<PreviewEntry> entry = ReadEntry(stamp.path);
    // The stored stamp must equal the file's current one, and the stored version the one
    // recomputed now, which also fails after kPipelineVersion changes.
    if (!entry || entry->stamp != stamp || entry->version != StampVersion(stamp))
        return std::nullopt;
    // Failure entries have no JPEG files; for made ones, a missing file or one of another size
    // makes the entry count as absent.
    if (entry->Made() && (!HasSize(PreviewFile(*entry), entry->previewBytes) ||
                          !HasSize(ThumbFile(*entry), entry->thumbBytes)))
        return std::nullopt;
    return entry;
}

PreviewEntry PreviewCache::Store(const PictureStamp& stamp, const MadePreviews& made)
{
    const std::optional<PreviewEntry> old = ReadEntry(stamp.path);
    PreviewEntry entry;
    entry.stamp = stamp;
    entry.version = StampVersion(stamp);
    entry.facts = made.facts;
    entry.preview = made.preview.size;
    entry.thumb = made.thumb.size;
    entry.previewBytes = made.preview.jpeg.size();
    entry.thumbBytes = made.thumb.jpeg.size();
    std::filesystem::create_directories(directory_);
    WriteAtomically(PreviewFile(entry), AsText(made.preview.jpeg));
    WriteAtomically(ThumbFile(entry), AsText(made.thumb.jpeg));
    // The entry goes after the JPEGs, so Find never sees an entry whose files are not yet written.
    WriteEntry(entry);
    // Same version means same file names, just rewritten above; removing them then would delete
    // the new previews.
    if (old && old->version != entry.version)
        RemoveFilesOf(*old);
    return entry;
}

PreviewEntry PreviewCache::StoreFailure(const PictureStamp& stamp, const std::string& reason)
{
    const std::optional<PreviewEntry> old = ReadEntry(stamp.path);
    PreviewEntry entry;
    entry.stamp = stamp;
    entry.version = StampVersion(stamp);
    // An empty failure would mean the previews were made (Made), so a placeholder reason is stored
    // instead.
    entry.failure = reason.empty() ? "unknown reason" : OneLine(reason);
    std::filesystem::create_directories(directory_);
    WriteEntry(entry);
    // Removed whatever the old version, since the failure entry names no files.
    if (old)
        RemoveFilesOf(*old);
    return entry;
}

void PreviewCache::Remove(const std::string& path)
{
    // Read before the entry is deleted, as only it tells the JPEG files' names.
    const std::optional<PreviewEntry> old = ReadEntry(path);
    std::error_code ignored;
    std::filesystem::remove(directory_ / (PathKey(path) + std::string(kEntrySuffix)), ignored);
    if (old)
        RemoveFilesOf(*old);
}

void PreviewCache::Prune(const std::vector<std::string>& paths)
{
    std::set<std::string> keep;
    for (const std::string& path : paths)
        keep.insert(PathKey(path));
    std::error_code error;
    std::vector<std::filesystem::path> gone;
    // With the error-code overload, a missing or unreadable directory gives an empty loop instead
    // of throwing.
    for (const auto& file : std::filesystem::directory_iterator(directory_, error)) {
        const std::string name = file.path().filename().string();
        // Only names this cache gives: a key, a dot, and the rest.
        if (name.size() <= kKeyLength || name[kKeyLength] != '.' ||
            name.find_first_not_of("0123456789abcdef") < kKeyLength)
            continue;
        // Catches the entry, both JPEGs and any leftover temporary file of a path not kept, since
        // all begin with its key.
        if (keep.count(name.substr(0, kKeyLength)) == 0)
            gone.push_back(file.path());
    }
    // Deleted after iterating, as changing a directory while iterating it leaves unspecified which
    // names are seen.
    for (const auto& path : gone)
        std::filesystem::remove(path, error);
}

void PreviewCache::RemoveFilesOf(const PreviewEntry& entry)
{
    std::error_code ignored;
    std::filesystem::remove(PreviewFile(entry), ignored);
    std::filesystem::remove(ThumbFile(entry), ignored);
}

void PreviewCache::WriteEntry(const PreviewEntry& entry)
{
    std::ostringstream text;
    // Twelve name=value lines, as many as ReadEntry's kFields counts, between the header and the
    // path.
    text << kEntryHeader << ' ' << kPipelineVersion << '\n'
         << "size=" << entry.stamp.size << '\n'
         << "modified=" << entry.stamp.modified << '\n'
         << "version=" << entry.version << '\n'
         << "width=" << entry.facts.width << '\n'
         << "height=" << entry.facts.height << '\n'
         << "orientation=" << entry.facts.orientation << '\n'
         << "taken=" << entry.facts.taken.value_or("") << '\n'
         << "preview=" << SizeText(entry.preview) << '\n'
         << "thumb=" << SizeText(entry.thumb) << '\n'
         << "previewBytes=" << entry.previewBytes << '\n'
         << "thumbBytes=" << entry.thumbBytes << '\n'
         << "failure=" << entry.failure << '\n'
         // Last, to the end of the file: a path may hold any character.
         << "path=" << entry.stamp.path;
    WriteAtomically(directory_ / (PathKey(entry.stamp.path) + std::string(kEntrySuffix)), text.str());
}

std::optional<PreviewEntry> PreviewCache::ReadEntry(const std::string& path) const
{
    std::ifstream in(directory_ / (PathKey(path) + std::string(kEntrySuffix)), std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header = std::string(kEntryHeader) + " " + std::to_string(kPipelineVersion) + "\n";
    // rfind at position 0 tests that the text starts with the header, including the pipeline
    // version.
    if (text.rfind(header, 0) != 0)
        return std::nullopt;

    PreviewEntry entry;
    std::size_t at = header.size();
    int fields = 0;
    bool ok = true;
    // Each pass takes one name=value line from at; ok stops the loop at the first value that does
    // not parse.
    while (ok && at < text.size()) {
        const std::size_t equals = text.find('=', at);
        if (equals == std::string::npos)
            return std::nullopt;
        const std::string_view name(text.data() + at, equals - at);
        if (name == "path") {
            // The path runs to the end of the file, newlines included, and ends the loop.
            entry.stamp.path = text.substr(equals + 1);
            break;
        }
        std::size_t end = text.find('\n', equals);
        if (end == std::string::npos)
            return std::nullopt;
        const std::string_view value(text.data() + equals + 1, end - equals - 1);
        at = end + 1;
        // Counted before the name is known; the last branch takes it back for unknown names, which
        // are skipped.
        ++fields;
        if (name == "size")
            ok = ParseNumber(value, entry.stamp.size);
        else if (name == "modified")
            ok = ParseNumber(value, entry.stamp.modified);
        else if (name == "version")
            entry.version = value;
        else if (name == "width")
            ok = ParseInt32(value, entry.facts.width);
        else if (name == "height")
            ok = ParseInt32(value, entry.facts.height);
        else if (name == "orientation")
            ok = ParseInt32(value, entry.facts.orientation);
        else if (name == "taken")
            entry.facts.taken = value.empty() ? std::nullopt : std::optional<std::string>(value);
        else if (name == "preview")
            ok = ParseSize(value, entry.preview);
        else if (name == "thumb")
            ok = ParseSize(value, entry.thumb);
        else if (name == "previewBytes")
            ok = ParseNumber(value, entry.previewBytes);
        else if (name == "thumbBytes")
            ok = ParseNumber(value, entry.thumbBytes);
        else if (name == "failure")
            entry.failure = value;
        else
            --fields;
    }
    constexpr int kFields = 12;
    // Exactly twelve known lines are needed; the path check rejects an entry written for another
    // path with the same key, or one with no path line.
    if (!ok || fields != kFields || entry.stamp.path != path)
        return std::nullopt;
    return entry;
}

}  // namespace lumarind
