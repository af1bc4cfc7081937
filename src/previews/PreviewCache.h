#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "previews/ImageSize.h"
#include "previews/PictureFacts.h"

namespace lumarind {

struct MadePreviews;

// A picture as the cache knows it: its path and what changes when it does.
struct PictureStamp {
    std::string path;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch

    friend bool operator==(const PictureStamp&, const PictureStamp&) = default;
};

// Stats the file; nothing when it cannot be.
std::optional<PictureStamp> StampPicture(const std::string& path);

// One picture's cached previews, or the reason why there are none.
struct PreviewEntry {
    PictureStamp stamp;
    // Changes whenever the picture does: for URLs and ETags.
    std::string version;
    PictureFacts facts;
    ImageSize preview;
    ImageSize thumb;
    std::uint64_t previewBytes = 0;
    std::uint64_t thumbBytes = 0;
    std::string failure;  // empty when the previews were made

    bool Made() const { return failure.empty(); }
    friend bool operator==(const PreviewEntry&, const PreviewEntry&) = default;
};

// Previews and thumbnails in a folder of their own, one entry per picture
// path: a small text file with what the album needs to know of the picture,
// and the two JPEG files named after the entry's version, so that a file's
// contents never change under its name. Every file is written under a
// temporary name and renamed into place; the entry goes last.
class PreviewCache {
public:
    explicit PreviewCache(std::filesystem::path directory);

    // $XDG_CACHE_HOME/lumarind, else ~/.cache/lumarind.
    static std::filesystem::path DefaultDirectory();

    const std::filesystem::path& Directory() const { return directory_; }

    // The entry of exactly this state of the picture, if it was made (or
    // failed) before and its files are complete.
    std::optional<PreviewEntry> Find(const PictureStamp& stamp) const;
    PreviewEntry Store(const PictureStamp& stamp, const MadePreviews& made);
    PreviewEntry StoreFailure(const PictureStamp& stamp, const std::string& reason);

    std::filesystem::path PreviewFile(const PreviewEntry& entry) const;
    std::filesystem::path ThumbFile(const PreviewEntry& entry) const;

    // Removes everything of one picture.
    void Remove(const std::string& path);
    // Removes the entries of every picture not among `paths`.
    void Prune(const std::vector<std::string>& paths);

private:
    std::optional<PreviewEntry> ReadEntry(const std::string& path) const;
    void WriteEntry(const PreviewEntry& entry);
    void RemoveFilesOf(const PreviewEntry& entry);

    std::filesystem::path directory_;
};

// 16 hexadecimal digits naming a picture's path in the cache.
std::string PathKey(const std::string& path);
// 16 hexadecimal digits for one state of a picture.
std::string StampVersion(const PictureStamp& stamp);

}  // namespace lumarind
