#include "album/ReservedPages.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "album/AlbumJson.h"
#include "album/AlbumTexts.h"
#include "album/AlbumZip.h"
#include "album/GalleryFiles.h"
#include "base/Hash64.h"
#include "base/TextUtil.h"
#include "base/UniqueFd.h"
#include "http/EntityTag.h"
#include "http/HttpConstants.h"
#include "previews/BackgroundPreviewMaker.h"
#include "previews/EPreviewError.h"
#include "qrcode/QrSvg.h"

namespace lumarind {

namespace texts = album_texts;

namespace {

// The JPEG header and EXIF data lie at a picture's start: this much holds
// them in any camera's file, so facts never cost a whole read.
constexpr std::size_t kFactsReadLimit = 512 * 1024;

std::optional<PictureFacts> readFacts(const std::string& path)
{
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    std::vector<unsigned char> start(kFactsReadLimit);
    std::size_t have = 0;
    while (have < start.size()) {
        const ssize_t got = ::read(file.get(), start.data() + have, start.size() - have);
        if (got <= 0)
            break;
        have += static_cast<std::size_t>(got);
    }
    try {
        return ReadPictureFacts(std::span<const unsigned char>(start.data(), have));
    } catch (const EPreviewError&) {
        return std::nullopt;
    }
}

std::string entityTag(std::string_view tag)
{
    return "\"" + std::string(tag) + "\"";
}

// Marks the answer with its tag; true when the client holds it already,
// and the answer is then a complete 304.
bool answeredNotModified(const TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response, const std::string& etag,
                         std::string_view cacheControl)
{
    response.CustomHeaders.StoreValue(kHeaderETag, etag);
    response.CacheControl = cacheControl;
    if (!IfNoneMatchNames(request.HeaderLines.ValueOf(kHeaderIfNoneMatch), etag))
        return false;
    response.SetStatusCode(kStatusNotModified);
    response.ContentText.clear();
    return true;
}

// A text made now for the request, which a client may keep and asks again
// each time, cheaply with the tag taken from its content.
void answerText(const TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response, std::string text,
                std::string_view contentType)
{
    if (answeredNotModified(request, response, entityTag(Hash64().Add(text).Hex()), texts::kRevalidate))
        return;
    response.ContentType = contentType;
    response.ContentText = std::move(text);
}

void notFound(TLmHTTPResponseInfo& response)
{
    response.SetStatusCode(kStatusNotFound);
    response.ContentText = Format(kErrorPagePattern, {response.StatusText});
}

// "preview/<key>-<version>.jpg": the kind, key and version.
struct PreviewAddress {
    bool thumb = false;
    std::string_view key;
    std::string_view version;
};

std::optional<PreviewAddress> parsePreviewAddress(std::string_view rest)
{
    PreviewAddress address;
    if (rest.starts_with(texts::kPreviewFolder))
        rest.remove_prefix(texts::kPreviewFolder.size());
    else if (rest.starts_with(texts::kThumbFolder))
        rest.remove_prefix(texts::kThumbFolder.size()), address.thumb = true;
    else
        return std::nullopt;
    if (!rest.ends_with(texts::kPreviewExtension))
        return std::nullopt;
    rest.remove_suffix(texts::kPreviewExtension.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    address.key = rest.substr(0, dash);
    address.version = rest.substr(dash + 1);
    return address;
}

std::string previewAddress(bool thumb, const std::string& key, const std::string& version)
{
    std::string address(texts::kReservedPrefix);
    address += thumb ? texts::kThumbFolder : texts::kPreviewFolder;
    return address + key + "-" + version + std::string(texts::kPreviewExtension);
}

}  // namespace

ReservedPages::ReservedPages(const SettingsSnapshot& settings, const AlbumPicturesSnapshot& pictures)
    : settings_(settings), pictures_(pictures)
{
}

void ReservedPages::SetPreviews(BackgroundPreviewMaker* maker, const PreviewCache* cache)
{
    maker_ = maker;
    cache_ = cache;
}

std::optional<std::string> ReservedPages::ReservedPart(const std::string& localPath, const std::string& root)
{
    const std::string base = root.ends_with('/') ? root : root + "/";
    if (localPath.size() < base.size() || localPath.compare(0, base.size(), base) != 0)
        return std::nullopt;
    std::string_view below = std::string_view(localPath).substr(base.size());
    const std::string_view folder = texts::kReservedFolder;
    // Any spelling: on a disk that ignores case the folder would otherwise be
    // served from the disk under another one.
    if (below.size() < folder.size() || !SameText(below.substr(0, folder.size()), folder))
        return std::nullopt;
    below.remove_prefix(folder.size());
    if (below.empty())
        return std::string();
    if (below.front() != '/')
        return std::nullopt;
    return std::string(below.substr(1));
}

std::optional<std::string> ReservedPages::Answer(const TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response,
                                                 std::string_view rest)
{
    if (rest == texts::kAlbumJsonName) {
        answerText(request, response, albumJson(), texts::kJsonContentType);
        return std::nullopt;
    }
    if (rest == texts::kQrCodeName) {
        if (const std::string address = galleryAddress_.Current(); !address.empty())
            answerText(request, response, QrSvg(QrCode(address)), texts::kSvgContentType);
        else
            notFound(response);
        return std::nullopt;
    }
    if (const GalleryFile* page = FindGalleryFile(rest)) {
        if (answeredNotModified(request, response, page->etag, texts::kRevalidate))
            return std::nullopt;
        response.ContentType = page->contentType;
        response.ContentText = page->bytes;
        return std::nullopt;
    }
    if (auto file = previewFile(request, response, rest))
        return file;
    if (response.StatusCode() != kStatusNotModified)
        notFound(response);
    return std::nullopt;
}

std::optional<ZipLayout> ReservedPages::AlbumZip(std::string_view rest, TLmHTTPResponseInfo& response)
{
    if (rest != texts::kAlbumZipName)
        return std::nullopt;
    ZipLayout layout = AlbumZipLayout(*pictures_.Current());
    response.SetStatusCode(kDefaultStatusCode);
    response.ContentType = texts::kZipContentType;
    response.CustomHeaders.StoreValue(texts::kContentDispositionHeader, ZipDisposition(settings_.Current()->title));
    response.SetContentLength(static_cast<std::int64_t>(layout.Size()));
    return layout;
}

std::optional<std::string> ReservedPages::previewFile(const TLmHTTPRequestInfo& request,
                                                      TLmHTTPResponseInfo& response, std::string_view rest)
{
    const auto address = parsePreviewAddress(rest);
    if (!address || !maker_ || !cache_)
        return std::nullopt;
    const auto pictures = pictures_.Current();
    const AlbumPicture* picture = pictures->FindByKey(address->key);
    if (!picture)
        return std::nullopt;
    // An address names one version of the picture: once it has changed,
    // the old address names nothing.
    const auto stamp = StampPicture(picture->path);
    if (!stamp || StampVersion(*stamp) != address->version)
        return std::nullopt;
    const std::string etag = entityTag(std::string(address->version) + (address->thumb ? "-t" : "-p"));
    if (answeredNotModified(request, response, etag, texts::kKeepForAYear))
        return std::nullopt;
    // Made now, when the background has not come to it yet: the page waits
    // for a small copy rather than the whole picture.
    const auto entry = maker_->Get(picture->path);
    if (!entry || !entry->Made() || entry->version != address->version)
        return std::nullopt;
    response.ContentType = texts::kJpegContentType;
    return (address->thumb ? cache_->ThumbFile(*entry) : cache_->PreviewFile(*entry)).string();
}

std::optional<PictureFacts> ReservedPages::factsOf(const std::string& path, const PictureStamp& stamp)
{
    {
        const std::lock_guard guard(factsLock_);
        if (const auto known = facts_.find(path); known != facts_.end() && known->second.first == stamp)
            return known->second.second;
    }
    std::optional<PictureFacts> facts = readFacts(path);
    const std::lock_guard guard(factsLock_);
    facts_[path] = {stamp, facts};
    return facts;
}

std::string ReservedPages::albumJson()
{
    const auto settings = settings_.Current();
    const auto pictures = pictures_.Current();
    std::vector<AlbumJsonPicture> listed;
    listed.reserve(pictures->Pictures().size());
    for (const AlbumPicture& picture : pictures->Pictures()) {
        const auto stamp = StampPicture(picture.path);
        if (!stamp)
            continue;  // gone since the album was published
        AlbumJsonPicture json;
        json.url = picture.url;
        json.name = picture.name;
        json.bytes = static_cast<std::int64_t>(stamp->size);
        const auto known = maker_ ? maker_->Known(*stamp) : std::nullopt;
        const std::optional<PictureFacts> facts =
            known ? (known->Made() ? std::optional(known->facts) : std::nullopt) : factsOf(picture.path, *stamp);
        if (facts) {
            json.width = facts->width;
            json.height = facts->height;
            json.taken = facts->taken;
        }
        const bool failed = known && !known->Made();
        if (maker_ && !failed) {
            const std::string version = StampVersion(*stamp);
            json.preview = previewAddress(false, picture.key, version);
            json.thumb = previewAddress(true, picture.key, version);
        }
        listed.push_back(std::move(json));
    }
    return AlbumJson(*settings, listed);
}

}  // namespace lumarind
