#include "previews/BackgroundPreviewMaker.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "base/TextUtil.h"
#include "previews/PreviewConstants.h"

namespace lumarind {

namespace {

// Only the calling thread: the server's threads keep their priority.
void LowerThisThreadsPriority()
{
    const sched_param parameters{};
    ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &parameters);
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice);
}

MadePreviews MakeWithPipeline(const std::string& path)
{
    thread_local PreviewPipeline pipeline;
    return pipeline.MakeFromFile(path);
}

}  // namespace

BackgroundPreviewMaker::BackgroundPreviewMaker(PreviewCache& cache, Options options)
    : cache_(cache), options_(std::move(options))
{
    if (!options_.make)
        options_.make = MakeWithPipeline;
    const unsigned threads = options_.threads > 0 ? options_.threads : std::max(1u, std::thread::hardware_concurrency());
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        workers_.emplace_back([this] { Work(); });
}

BackgroundPreviewMaker::~BackgroundPreviewMaker()
{
    Stop();
}

void BackgroundPreviewMaker::Stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    workAvailable_.notify_all();
    changed_.notify_all();
}

void BackgroundPreviewMaker::SetPictures(const std::vector<std::string>& paths)
{
    const std::lock_guard listLock(listMutex_);
    {
        const std::lock_guard lock(mutex_);
        std::unordered_map<std::string, Item> items;
        std::deque<std::string> queue;
        for (const std::string& path : paths) {
            if (items.count(path) > 0)
                continue;
            Item item;
            // What was known stays known: a picture unchanged since is
            // dealt with without reading its entry again.
            if (const auto old = items_.find(path); old != items_.end())
                item.entry = old->second.entry;
            items.emplace(path, std::move(item));
            queue.push_back(path);
        }
        items_ = std::move(items);
        queue_ = std::move(queue);
        progress_ = {0, items_.size(), 0};
        ReportLocked();
    }
    workAvailable_.notify_all();
    changed_.notify_all();
    cache_.Prune(paths);
}

std::optional<PreviewEntry> BackgroundPreviewMaker::Get(const std::string& path)
{
    std::optional<PreviewEntry> known;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto item = items_.find(path);
            if (item == items_.end())
                return std::nullopt;
            if (inFlight_.count(path) == 0) {
                known = item->second.entry;
                break;
            }
            changed_.wait(lock);
        }
        inFlight_.insert(path);
    }
    const PreviewEntry entry = Produce(path, known);
    Finish(path, entry, false);
    return entry;
}

std::optional<PreviewEntry> BackgroundPreviewMaker::Known(const PictureStamp& stamp) const
{
    const std::lock_guard lock(mutex_);
    const auto item = items_.find(stamp.path);
    if (item == items_.end() || !item->second.entry || item->second.entry->stamp != stamp)
        return std::nullopt;
    return item->second.entry;
}

PreviewProgress BackgroundPreviewMaker::Progress() const
{
    const std::lock_guard lock(mutex_);
    return progress_;
}

void BackgroundPreviewMaker::WaitUntilIdle()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || (queue_.empty() && busy_ == 0); });
}

void BackgroundPreviewMaker::Work()
{
    if (options_.lowPriority)
        LowerThisThreadsPriority();
    for (;;) {
        std::string path;
        std::optional<PreviewEntry> known;
        {
            std::unique_lock lock(mutex_);
            workAvailable_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            path = std::move(queue_.front());
            queue_.pop_front();
            const auto item = items_.find(path);
            // Asked for and being made on another thread, or already done.
            if (item == items_.end() || !item->second.pending || inFlight_.count(path) > 0) {
                if (queue_.empty())
                    changed_.notify_all();
                continue;
            }
            known = item->second.entry;
            inFlight_.insert(path);
            ++busy_;
        }
        const PreviewEntry entry = Produce(path, known);
        Finish(path, entry, true);
    }
}

PreviewEntry BackgroundPreviewMaker::Produce(const std::string& path, const std::optional<PreviewEntry>& known)
{
    const auto fail = [&](const PictureStamp& stamp, const std::string& reason) {
        if (options_.onLog)
            options_.onLog(Format("No preview of %s: %s", {path, reason}));
        PreviewEntry failed;
        failed.stamp = stamp;
        failed.version = StampVersion(stamp);
        failed.failure = reason;
        return failed;
    };
    const std::optional<PictureStamp> stamp = StampPicture(path);
    if (!stamp)
        return fail({path, 0, 0}, "Cannot read the file");
    if (known && known->stamp == *stamp)
        return *known;
    try {
        if (std::optional<PreviewEntry> found = cache_.Find(*stamp))
            return *found;
    } catch (const std::exception&) {
        // An unreadable cache folder: make the picture anew.
    }
    std::string reason = "unknown error";
    try {
        return cache_.Store(*stamp, options_.make(path));
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        // A thread of this maker never lets an exception end it.
    }
    PreviewEntry failed = fail(*stamp, reason);
    try {
        return cache_.StoreFailure(*stamp, reason);
    } catch (const std::exception&) {
        return failed;  // remembered for this run only
    }
}

void BackgroundPreviewMaker::Finish(const std::string& path, const PreviewEntry& entry, bool background)
{
    {
        const std::lock_guard lock(mutex_);
        inFlight_.erase(path);
        if (background)
            --busy_;
        const auto item = items_.find(path);
        if (item == items_.end()) {
            // The picture left the album while it was being made.
            cache_.Remove(path);
        } else {
            item->second.entry = entry;
            if (item->second.pending) {
                item->second.pending = false;
                ++progress_.done;
                if (!entry.Made())
                    ++progress_.failed;
                ReportLocked();
            }
        }
    }
    changed_.notify_all();
}

void BackgroundPreviewMaker::ReportLocked()
{
    if (options_.onProgress)
        options_.onProgress(progress_);
}

}  // namespace lumarind
