/*
 * Keeps the browsers' picture list and the background preview maker in step. Update builds a new
 * list under the lock, compares it with the published one and publishes it. Its paths wait in
 * paths_ until ServerStarted, after which each Update hands them straight to the maker. The
 * maker's log and progress callbacks come back through makerOptions to the album log.
 */
#include "app/AlbumPreviews.h"

#include <memory>
#include <utility>

#include "base/Hash64.h"

namespace lumarind {

namespace {

constexpr std::chrono::seconds kProgressInterval{1};

std::string keyOf(const std::string& path)
{
    return PathKey(path);
}

}  // namespace

AlbumPreviews::AlbumPreviews(AlbumLog& log, AlbumRequestHandler& handler, std::filesystem::path cacheDirectory)
    : log_(log), handler_(handler), cache_(std::move(cacheDirectory)),
      maker_(cache_, makerOptions())
{
    handler_.Reserved().SetPreviews(&maker_, &cache_);
}

BackgroundPreviewMaker::Options AlbumPreviews::makerOptions()
{
    BackgroundPreviewMaker::Options options;
    options.onLog = [this](const std::string& line) { log_.AddLogLine(line); };
    options.onProgress = [this](const PreviewProgress& progress) { reportProgress(progress); };
    return options;
}

std::filesystem::path AlbumPreviews::CacheDirectoryFor(const std::string& settingsFile)
{
    // Hashing the settings file's path gives each settings file its own folder name below the
    // default cache directory.
    return PreviewCache::DefaultDirectory() / Hash64().Add(settingsFile).Hex();
}

PictureListChange AlbumPreviews::Update(const std::string& root)
{
    const std::lock_guard guard(lock_);
    auto pictures = std::make_shared<const AlbumPictureList>(root, keyOf);
    const PictureListChange change = ChangeBetween(*handler_.Pictures().Current(), *pictures);
    paths_ = pictures->Paths();
    handler_.Pictures().Publish(std::move(pictures));
    // Before the server starts, the paths stay in paths_ for ServerStarted; std::exchange leaves
    // paths_ empty once they are handed over.
    if (started_)
        maker_.SetPictures(std::exchange(paths_, {}));
    return change;
}

void AlbumPreviews::ServerStarted()
{
    const std::lock_guard guard(lock_);
    if (!started_) {
        started_ = true;
        maker_.SetPictures(std::exchange(paths_, {}));
    }
}

void AlbumPreviews::reportProgress(const PreviewProgress& progress)
{
    const auto now = std::chrono::steady_clock::now();
    if (progress.total == 0)
        return;  // an album without pictures has nothing to report
    const bool done = progress.done == progress.total;
    // Unfinished progress within a second of the last line is dropped; the final report, where
    // done equals total, always passes.
    if (!done && now - lastReport_ < kProgressInterval)
        return;
    lastReport_ = now;
    log_.AddLogLine(PreviewProgressText(progress));
}

}  // namespace lumarind
