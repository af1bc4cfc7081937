#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "previews/PreviewCache.h"
#include "previews/PreviewPipeline.h"
#include "previews/PreviewProgress.h"

namespace lumarind {

// Makes the previews of the album's pictures that the cache lacks, on every
// core at low priority, while the album is served. A new list of pictures
// (a new publish) drops what is still queued and starts over with what is
// missing; a picture asked for before its turn is made at once on the
// asking thread. No picture is ever made by two threads at once. A picture
// that cannot be made is logged once and remembered, in the cache too, until
// it changes.
class BackgroundPreviewMaker {
public:
    using MakeFunction = std::function<MadePreviews(const std::string& path)>;

    struct Options {
        unsigned threads = 0;  // 0: one per core
        bool lowPriority = true;
        MakeFunction make;  // empty: a PreviewPipeline per thread
        std::function<void(const std::string& line)> onLog;
        // Raised under the maker's lock, in order: it must not call the maker.
        std::function<void(const PreviewProgress& progress)> onProgress;
    };

    BackgroundPreviewMaker(PreviewCache& cache, Options options);
    // Stops, and waits for the pictures in the making.
    ~BackgroundPreviewMaker();
    BackgroundPreviewMaker(const BackgroundPreviewMaker&) = delete;
    BackgroundPreviewMaker& operator=(const BackgroundPreviewMaker&) = delete;

    // The album's pictures (absolute paths), in the order to make them.
    // Removes the cache entries of pictures no longer among them.
    void SetPictures(const std::vector<std::string>& paths);

    // The entry of a picture of the list as it is now, made first if need
    // be; nothing for a path not on the list.
    std::optional<PreviewEntry> Get(const std::string& path);
    // The entry of that state of a picture of the list when it is made (or
    // failed) already; nothing otherwise. Never makes anything or waits.
    std::optional<PreviewEntry> Known(const PictureStamp& stamp) const;

    // Drops the queue; each background thread ends once the picture it is
    // making is done. Get still works, on the asking thread.
    void Stop();

    PreviewProgress Progress() const;
    // Until the queue is empty and no background thread is making a picture.
    void WaitUntilIdle();

private:
    struct Item {
        bool pending = true;  // not yet dealt with since the list came
        std::optional<PreviewEntry> entry;
    };

    void Work();
    // The picture's entry: the known one while the file is unchanged, else
    // the cache's, else newly made. Never throws.
    PreviewEntry Produce(const std::string& path, const std::optional<PreviewEntry>& known);
    void Finish(const std::string& path, const PreviewEntry& entry, bool background);
    void ReportLocked();

    PreviewCache& cache_;
    Options options_;
    std::mutex listMutex_;  // one SetPictures at a time, its pruning included
    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable changed_;
    std::unordered_map<std::string, Item> items_;
    std::unordered_set<std::string> inFlight_;
    std::deque<std::string> queue_;
    PreviewProgress progress_;
    unsigned busy_ = 0;
    bool stopping_ = false;
    // Last: the threads end before anything they use goes.
    std::vector<std::jthread> workers_;
};

}  // namespace lumarind
