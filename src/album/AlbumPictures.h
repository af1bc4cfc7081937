#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumarind {

// One picture of the album as a browser sees it.
struct AlbumPicture {
    std::string path;      // on disk
    std::string relative;  // below the root, "/"-separated
    std::string url;       // the address of the original
    std::string name;      // the file's name
    std::string key;       // names it in the addresses of its previews
};

// The album's pictures for browsers: every ".jpg" and ".jpeg" below the
// root that a request can reach, in natural name order, folder by folder.
// Made once per publish and then only read, by any thread.
class AlbumPictureList {
public:
    AlbumPictureList() = default;
    // `keyOf` names a picture by its path.
    AlbumPictureList(const std::string& root, std::string (*keyOf)(const std::string& path));

    const std::vector<AlbumPicture>& Pictures() const { return pictures_; }
    const AlbumPicture* FindByKey(std::string_view key) const;
    std::vector<std::string> Paths() const;

private:
    std::vector<AlbumPicture> pictures_;
    std::unordered_map<std::string, std::size_t> byKey_;
};

// What a new list of the album's pictures changed.
struct PictureListChange {
    std::size_t total = 0;  // pictures in the new list
    std::size_t added = 0;
    std::size_t gone = 0;
};
PictureListChange ChangeBetween(const AlbumPictureList& before, const AlbumPictureList& after);

// The list in force, swapped whole by the publishing thread while
// connection threads read it.
class AlbumPicturesSnapshot {
public:
    std::shared_ptr<const AlbumPictureList> Current() const
    {
        const std::lock_guard guard(lock_);
        return current_;
    }
    void Publish(std::shared_ptr<const AlbumPictureList> list)
    {
        const std::lock_guard guard(lock_);
        current_ = std::move(list);
    }

private:
    mutable std::mutex lock_;
    std::shared_ptr<const AlbumPictureList> current_ = std::make_shared<const AlbumPictureList>();
};

}  // namespace lumarind
