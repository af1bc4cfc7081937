#pragma once

#include <string>

#include "album/AlbumLog.h"
#include "app/AlbumPreviews.h"
#include "watch/FolderWatcher.h"

namespace lumarind {

// While the album is served, it follows its folder: once pictures have been
// added, replaced or removed (and the folder has been quiet for a moment),
// the list browsers see and its previews, and the classic movielist.xml, are
// made anew, and the log says what changed. The rescan runs on the watcher's
// thread and touches only what is safe from there: the previews' Update (its
// own lock), movielist.xml, which nothing else writes while the server runs,
// and the log.
class AlbumFollower {
public:
    // Follows `root` (an AlbumRoot) from its return on.
    AlbumFollower(std::string root, AlbumLog& log, AlbumPreviews& previews);
    // Stops following, once a rescan in progress is done.
    ~AlbumFollower() = default;
    AlbumFollower(const AlbumFollower&) = delete;
    AlbumFollower& operator=(const AlbumFollower&) = delete;

private:
    FolderWatcher::Options watchOptions();
    void rescan();

    const std::string root_;
    AlbumLog& log_;
    AlbumPreviews& previews_;
    // Last: its thread ends before anything it uses goes.
    FolderWatcher watcher_;
};

// "The folder changed: 12 pictures in the album (2 new, 1 gone)."
std::string FolderChangedText(const PictureListChange& change);

}  // namespace lumarind
