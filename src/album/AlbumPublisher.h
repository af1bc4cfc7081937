#pragma once

#include <string>
#include <vector>

#include "album/AlbumPublisherHost.h"
#include "album/AlbumSettings.h"

namespace lumarind {

// Writes the album into the root folder: the viewer files, the index page with
// the title, the profile `config.xml` and the picture list `movielist.xml`.
// Runs on the window's thread and reads the settings as they stand each time.
class AlbumPublisher {
public:
    AlbumPublisher(AlbumSettings& settings, AlbumPublisherHost& host);

    // Adds one picture (a full path under the root) to the picture list.
    void AddPictureEntry(const std::string& fullPath);
    void WriteProfile();
    void WriteIndexPage();
    // Movie.html, main.swf, pre.swf and flashobject.js, in this order.
    void WriteViewerAssets();

    // The start-up publish: scans the root and writes everything; any failure
    // ends it, keeping what was written. Its reason, and a root that cannot be
    // listed, go to the host's publishFailed.
    void PublishAlbum();
    // "Apply": saves the settings, rewrites profile, index page and viewer
    // files, then says so. Failures propagate to the caller's error report.
    void Apply();
    // "...": lets the user choose a new root folder, publishes there and
    // clears the album files from the folder left behind.
    void ChooseRootFolder();

    // The pictures found by the last scan, as their relative entries.
    const std::vector<std::string>& pictureList() const { return pictures_; }

private:
    std::string albumRoot() const;
    void startPictureList();
    void writeMovieListIfAny();

    AlbumSettings& settings_;
    AlbumPublisherHost& host_;
    std::vector<std::string> pictures_;
    std::vector<std::string> pictureLines_;
    std::vector<std::string> profileLines_;
    std::vector<std::string> indexLines_;
};

}  // namespace lumarind
