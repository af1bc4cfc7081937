#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "album/AlbumPictures.h"
#include "album/GalleryAddressSnapshot.h"
#include "album/SettingsSnapshot.h"
#include "album/ZipStream.h"
#include "http/TLmHTTPRequestInfo.h"
#include "http/TLmHTTPResponseInfo.h"
#include "previews/PictureFacts.h"
#include "previews/PreviewCache.h"

namespace lumarind {

class BackgroundPreviewMaker;

// What the program answers under "/.lumarind/", which never maps to the
// disk: the album for a browser (album.json), the gallery's address as a QR
// code (qr.svg), and the previews and thumbnails of its pictures, under
// addresses that carry the picture's version, so that an address never
// changes its meaning and may be kept for a year.
class ReservedPages {
public:
    ReservedPages(const SettingsSnapshot& settings, const AlbumPicturesSnapshot& pictures);

    // Previews are offered once a maker is set (before the server starts;
    // both outlive the server's requests).
    void SetPreviews(BackgroundPreviewMaker* maker, const PreviewCache* cache);
    // The address qr.svg leads to; until one is published it is not found.
    GalleryAddressSnapshot& GalleryAddress() { return galleryAddress_; }

    // The document below the root when it is reserved: what follows
    // "/.lumarind/" ("" for the prefix itself); nothing for any other
    // document. `localPath` is the normalised path the request maps to,
    // `root` the album's root as AlbumRoot gives it.
    static std::optional<std::string> ReservedPart(const std::string& localPath, const std::string& root);

    // Answers `rest` on `response`: returns a file to send when the answer
    // is one (the status and headers already set), else nothing: the
    // response is complete (album.json, 304, 404).
    std::optional<std::string> Answer(const TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response,
                                      std::string_view rest);

    // For "album.zip": the archive of the album's pictures, laid out now,
    // with the status and headers set (its exact length among them), for the
    // caller to stream; nothing for any other document.
    std::optional<ZipLayout> AlbumZip(std::string_view rest, TLmHTTPResponseInfo& response);

private:
    std::string albumJson();
    std::optional<std::string> previewFile(const TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response,
                                           std::string_view rest);
    // Facts of a picture not made yet, read from its start once per version.
    std::optional<PictureFacts> factsOf(const std::string& path, const PictureStamp& stamp);

    const SettingsSnapshot& settings_;
    const AlbumPicturesSnapshot& pictures_;
    BackgroundPreviewMaker* maker_ = nullptr;
    const PreviewCache* cache_ = nullptr;
    GalleryAddressSnapshot galleryAddress_;
    std::mutex factsLock_;
    std::unordered_map<std::string, std::pair<PictureStamp, std::optional<PictureFacts>>> facts_;
};

}  // namespace lumarind
