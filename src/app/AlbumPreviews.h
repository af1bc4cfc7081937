#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "album/AlbumLog.h"
#include "album/AlbumPictures.h"
#include "album/AlbumRequestHandler.h"
#include "previews/BackgroundPreviewMaker.h"
#include "previews/PreviewCache.h"

namespace lumarind {

// The album's pictures as browsers see them, and their previews: after each
// publish the list is made anew, and what previews it lacks are made in the
// background, on every core at low priority, from the time the album is
// first served (so that their log lines follow the server's first one).
// Progress goes to the album's log at most once a second, and once when done.
class AlbumPreviews {
public:
    // Offers the previews through the handler's pages from now on.
    AlbumPreviews(AlbumLog& log, AlbumRequestHandler& handler, std::filesystem::path cacheDirectory);
    AlbumPreviews(const AlbumPreviews&) = delete;
    AlbumPreviews& operator=(const AlbumPreviews&) = delete;

    // Each album has a folder of its own below the user's cache, named after
    // its settings file, so that two albums never prune each other's.
    static std::filesystem::path CacheDirectoryFor(const std::string& settingsFile);

    // Lists the pictures under `root` anew for browsers and says what
    // changed; any thread.
    PictureListChange Update(const std::string& root);
    // The server is on: the previews are wanted from now on.
    void ServerStarted();

private:
    BackgroundPreviewMaker::Options makerOptions();
    void reportProgress(const PreviewProgress& progress);

    AlbumLog& log_;
    AlbumRequestHandler& handler_;
    PreviewCache cache_;
    // One Update at a time, so that the list in force is the last one made.
    std::mutex lock_;
    std::vector<std::string> paths_;  // the list not yet given to the maker
    bool started_ = false;
    // Touched only by reportProgress, which the maker calls one at a time.
    std::chrono::steady_clock::time_point lastReport_{};
    BackgroundPreviewMaker maker_;
};

}  // namespace lumarind
