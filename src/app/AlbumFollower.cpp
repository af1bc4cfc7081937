#include "app/AlbumFollower.h"

#include <cstdint>

#include "album/MovieList.h"
#include "album/ScanPictures.h"
#include "app/AppTexts.h"

namespace lumarind {

namespace texts = app_texts;

AlbumFollower::AlbumFollower(std::string root, AlbumLog& log, AlbumPreviews& previews)
    : root_(std::move(root)), log_(log), previews_(previews), watcher_(root_, watchOptions())
{
}

FolderWatcher::Options AlbumFollower::watchOptions()
{
    FolderWatcher::Options options;
    // Only pictures: the album's own files (movielist.xml among them) and
    // whatever else the folder holds never start a rescan.
    options.relevant = IsAlbumPictureName;
    options.onChange = [this] { rescan(); };
    options.onPolling = [this](std::string_view reason) {
        log_.AddLogLine(texts::kFolderListedAtIntervals, {root_, reason});
    };
    return options;
}

void AlbumFollower::rescan()
{
    try {
        const PictureListChange change = previews_.Update(root_);
        RefreshMovieList(root_);
        log_.AddLogLine(FolderChangedText(change));
    } catch (const std::exception& error) {
        log_.AddLogLine(texts::kFolderNotFollowed, {error.what()});
    }
}

std::string FolderChangedText(const PictureListChange& change)
{
    const std::string pictures =
        change.total == 1 ? std::string(texts::kOnePicture) : Format(texts::kPictureCount, {static_cast<std::int64_t>(change.total)});
    return Format(texts::kFolderChanged,
                  {pictures, static_cast<std::int64_t>(change.added), static_cast<std::int64_t>(change.gone)});
}

}  // namespace lumarind
