#include "album/AlbumPictures.h"

#include <unordered_set>

#include "album/EncodeEntry.h"
#include "album/NaturalOrder.h"
#include "album/ScanPictures.h"

namespace lumarind {

AlbumPictureList::AlbumPictureList(const std::string& root, std::string (*keyOf)(const std::string& path))
{
    const std::string folder = root.empty() || root.back() == '/' ? root : root + '/';
    std::vector<std::string> found;
    ScanAlbumPictures(folder, found);
    std::vector<std::string> relatives;
    relatives.reserve(found.size());
    for (const std::string& path : found) {
        std::string relative = path.substr(folder.size());
        if (ReachableByRequest(relative))
            relatives.push_back(std::move(relative));
    }
    SortByFolderNaturally(relatives);
    pictures_.reserve(relatives.size());
    for (std::string& relative : relatives) {
        AlbumPicture picture;
        picture.path = folder + relative;
        picture.url = EncodeEntry("/" + relative);
        const auto slash = relative.rfind('/');
        picture.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        picture.key = keyOf(picture.path);
        picture.relative = std::move(relative);
        byKey_.emplace(picture.key, pictures_.size());
        pictures_.push_back(std::move(picture));
    }
}

const AlbumPicture* AlbumPictureList::FindByKey(std::string_view key) const
{
    const auto found = byKey_.find(std::string(key));
    return found == byKey_.end() ? nullptr : &pictures_[found->second];
}

std::vector<std::string> AlbumPictureList::Paths() const
{
    std::vector<std::string> paths;
    paths.reserve(pictures_.size());
    for (const AlbumPicture& picture : pictures_)
        paths.push_back(picture.path);
    return paths;
}

PictureListChange ChangeBetween(const AlbumPictureList& before, const AlbumPictureList& after)
{
    std::unordered_set<std::string_view> known;
    known.reserve(before.Pictures().size());
    for (const AlbumPicture& picture : before.Pictures())
        known.insert(picture.path);
    PictureListChange change;
    change.total = after.Pictures().size();
    for (const AlbumPicture& picture : after.Pictures())
        if (!known.contains(picture.path))
            ++change.added;
    // Paths are unique in a list: what stayed is what is new minus what came.
    change.gone = before.Pictures().size() - (change.total - change.added);
    return change;
}

}  // namespace lumarind
