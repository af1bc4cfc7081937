/*
 * Watches a folder tree through inotify, with one watch per non-hidden folder kept in two maps
 * (descriptor to path, path to descriptor). When inotify cannot be had, fails, or runs out of
 * watches or memory, it switches for good to listing the tree at intervals. The constructor sets
 * up either mode and then starts the thread, whose run picks eventLoop or pollLoop by whether the
 * inotify descriptor is still valid. Changes only mark firstChange_ and lastChange_; report fires
 * once the quiet period after the last change or the longest delay after the first has passed. The
 * destructor sets stopping_, notifies the condition variable and writes to the eventfd so that
 * either loop ends, then joins.
 */
#include "watch/FolderWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace lumarind {

namespace {

// What changes the album's contents: files written, linked, moved or
// deleted, and folders that come and go. A file opened for writing is
// counted when it is closed, complete.
constexpr std::uint32_t kWatchedEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                         IN_EXCL_UNLINK;

// folder is never empty here: root_ is at least "/" and every other folder path is built from it.
std::string childPath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    return path.append(name);
}

// True only for strict descendants: "/a/b" is below "/a" but "/ab" is not, and under "/" every
// longer path is below.
bool isBelow(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

// "/photos//" becomes "/photos"; "/" stays "/", and an empty root becomes "/".
std::string withoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.empty() ? std::string("/") : folder;
}

// Out of watches or of kernel memory: watching cannot go on as it should.
bool isLimit(int error)
{
    return error == ENOSPC || error == ENOMEM;
}

}  // namespace

FolderWatcher::FolderWatcher(std::string root, Options options)
    : root_(withoutTrailingSlash(std::move(root))), options_(std::move(options))
{
    // An empty reason marks listing as chosen rather than forced, so run does not pass it to
    // onPolling.
    if (options_.listAtIntervals)
        listAtIntervals({});
    else if (auto reason = watchEvents())
        listAtIntervals(*reason);
    // The thread starts only after the first watches or listing exist, so a change after the
    // constructor returns is not missed.
    thread_ = std::thread([this] { run(); });
}

FolderWatcher::~FolderWatcher()
{
    {
        // stopping_ is set under the lock so pollLoop cannot miss it between checking the
        // predicate and going to sleep.
        const std::lock_guard guard(stopLock_);
        stopping_ = true;
    }
    stopped_.notify_all();
    // A write makes the eventfd readable, which eventLoop takes as the signal to return; the
    // result is ignored.
    if (wake_.valid()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
    }
    thread_.join();
}

// ---- Change events ---------------------------------------------------------------------------------------

std::optional<std::string> FolderWatcher::watchEvents()
{
    // Non-blocking, so readEvents can drain the queue until EAGAIN without hanging.
    events_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!events_.valid())
        return std::strerror(errno);
    wake_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake_.valid())
        return std::strerror(errno);
    // A failure on the root or an exhausted limit makes inotify unusable; the caller then lists at
    // intervals with this reason.
    if (const int error = addTree(root_))
        return std::strerror(error);
    buffer_.resize(kWatchEventBufferBytes);
    return std::nullopt;
}

int FolderWatcher::addTree(const std::string& folder)
{
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        const std::string path = std::move(pending.back());
        pending.pop_back();
        const int wd = ::inotify_add_watch(events_.get(), path.c_str(), kWatchedEvents);
        if (wd < 0) {
            // Only the root or an exhausted limit aborts; any other folder that cannot be watched
            // is skipped, together with everything below it.
            if (path == root_ || isLimit(errno))
                return errno;
            continue;  // gone again, or not ours to read: nothing of it can be served either
        }
        // A folder watched before (the queue overflowed) keeps its descriptor.
        if (const auto known = folders_.find(wd); known != folders_.end())
            watches_.erase(known->second);
        folders_[wd] = path;
        watches_[path] = wd;
        // Sub-folders go onto the same stack, so the whole tree below is watched without
        // recursion.
        std::ranges::move(WatchedSubfolders(path), std::back_inserter(pending));
    }
    return 0;
}

void FolderWatcher::removeTree(const std::string& folder)
{
    // Starts at the folder's own entry in the path-sorted map and removes entries while they are
    // the folder or below it.
    auto it = watches_.lower_bound(folder);
    while (it != watches_.end() && (it->first == folder || isBelow(it->first, folder))) {
        ::inotify_rm_watch(events_.get(), it->second);
        // Removing a watch still queues an IN_IGNORED for it; with the descriptor gone from
        // folders_, handleEvent drops that event as unknown.
        folders_.erase(it->second);
        it = watches_.erase(it);
    }
}

bool FolderWatcher::readEvents()
{
    for (;;) {
        // Each read takes as many whole events as fit; the loop repeats until the non-blocking
        // read reports the queue empty.
        const ssize_t length = ::read(events_.get(), buffer_.data(), buffer_.size());
        if (length < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;  // all read
            if (errno == EINTR)
                continue;
            // Any other read error ends event watching for good.
            listAtIntervals(std::strerror(errno));
            return false;
        }
        for (ssize_t offset = 0; offset < length;) {
            inotify_event event{};
            // Copied out rather than cast, since a header can sit at any offset in the char
            // buffer.
            std::memcpy(&event, buffer_.data() + offset, sizeof event);
            const char* name = buffer_.data() + offset + sizeof event;
            // The name is padded with zero bytes up to `len`.
            const std::string_view text(name, event.len > 0 ? ::strnlen(name, event.len) : 0);
            // A false result means the watcher has switched to listing, so the rest of the buffer
            // is not handled.
            if (!handleEvent(event.wd, event.mask, text))
                return false;
            // Each record is the 16-byte header plus len bytes of padded name: with len 16 the
            // offset moves by 32.
            offset += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

bool FolderWatcher::handleEvent(int wd, std::uint32_t mask, std::string_view name)
{
    if (mask & IN_Q_OVERFLOW) {
        // Events were lost, among them perhaps folders that came in: every
        // folder there is now is watched again, and the tree counts as changed.
        noteChange();
        // Watching the tree again from the root picks up folders whose creation events were lost;
        // only a failure there ends event watching.
        if (const int error = addTree(root_)) {
            listAtIntervals(std::strerror(error));
            return false;
        }
        return true;
    }
    const auto found = folders_.find(wd);
    if (found == folders_.end())
        return true;  // a watch removed already
    const std::string folder = found->second;
    // IN_IGNORED is a watch's last event, so both map entries for it go.
    if (mask & IN_IGNORED) {
        watches_.erase(folder);
        folders_.erase(found);
        if (folder != root_)
            return true;
        // The folder itself has gone: should it come back, only listing finds it.
        listAtIntervals(std::strerror(ENOENT));
        return false;
    }
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        // A sub-folder's own events come with its parent's.
        if (folder == root_)
            noteChange();
        return true;
    }
    // With no name the event concerns the watched folder itself, and the cases that matter for it
    // were handled above.
    if (name.empty())
        return true;
    if (!(mask & IN_ISDIR)) {
        // Files are judged by name only: with a filter that takes .jpg, writing notes.txt is never
        // reported.
        if (!options_.relevant || options_.relevant(name))
            noteChange();
        return true;
    }
    // Hidden folders are not watched, so their coming and going is not a change either.
    if (IsHiddenName(name))
        return true;
    const std::string path = childPath(folder, name);
    if (mask & (IN_CREATE | IN_MOVED_TO)) {
        if (const int error = addTree(path); isLimit(error)) {
            // Only an exhausted limit aborts; a folder gone before its watch could be added is
            // just skipped.
            listAtIntervals(std::strerror(error));
            return false;
        }
    } else {
        removeTree(path);
    }
    noteChange();
    return true;
}

// ---- Listing at intervals --------------------------------------------------------------------------------

void FolderWatcher::listAtIntervals(const std::string& reason)
{
    // Closing the inotify descriptor drops every watch, and run, finding it invalid, turns to
    // pollLoop.
    events_.reset();
    folders_.clear();
    watches_.clear();
    pollingReason_ = reason;
    // This listing is the baseline that the first listing in pollLoop is compared with.
    listing_ = ListFolderTree(root_, options_.relevant);
}

// ---- The thread ------------------------------------------------------------------------------------------

void FolderWatcher::run()
{
    if (events_.valid())
        eventLoop();
    // Checked again because eventLoop may have switched to listing; when it ended on the stop
    // signal the descriptor is still valid and nothing more runs.
    if (!events_.valid()) {
        if (pollingReason_ && !pollingReason_->empty() && options_.onPolling)
            options_.onPolling(*pollingReason_);
        // Changes met while the events still came are not lost.
        if (firstChange_)
            report();
        pollLoop();
    }
}

void FolderWatcher::eventLoop()
{
    for (;;) {
        int timeout = -1;
        if (const auto due = reportDue()) {
            // Rounded up, so poll does not wake just before the report is due and spin with zero
            // waits: 1.2 ms left gives 2 ms.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
            // A due time already past gives 0, an immediate return, rather than a negative
            // timeout, which poll would take as waiting forever.
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        pollfd waits[2] = {{events_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        const int ready = ::poll(waits, 2, timeout);
        // EINTR just loops again; any other poll failure ends event watching.
        if (ready < 0 && errno != EINTR) {
            listAtIntervals(std::strerror(errno));
            return;
        }
        // The wake signal is checked before the events, so stopping wins over changes still
        // queued.
        if (waits[1].revents != 0)
            return;  // stopping
        if (waits[0].revents != 0 && !readEvents())
            return;
        // New changes push lastChange_ and so the due time, but never past longestDelay after the
        // first one.
        if (const auto due = reportDue(); due && Clock::now() >= *due)
            report();
    }
}

void FolderWatcher::pollLoop()
{
    // The lock is held only while waiting; listing runs unlocked, so the destructor can set
    // stopping_ meanwhile.
    std::unique_lock lock(stopLock_);
    // wait_for returns true as soon as stopping_ is set, and false after each full interval, which
    // triggers a listing.
    while (!stopped_.wait_for(lock, options_.pollInterval, [this] { return stopping_; })) {
        lock.unlock();
        auto listing = ListFolderTree(root_, options_.relevant);
        if (listing != listing_) {
            listing_ = std::move(listing);
            // In this mode a difference is reported at once, without a quiet period.
            noteChange();
            report();
        }
        lock.lock();
    }
}

void FolderWatcher::noteChange()
{
    lastChange_ = Clock::now();
    // Only the first change of a batch sets firstChange_, which bounds how long a steady stream of
    // changes can put the report off.
    if (!firstChange_)
        firstChange_ = lastChange_;
}

std::optional<FolderWatcher::Clock::time_point> FolderWatcher::reportDue() const
{
    if (!firstChange_)
        return std::nullopt;
    // With a quiet period of 2 s and a longest delay of 10 s, changes at 0 s and 1 s are reported
    // at min(3 s, 10 s) = 3 s; a change every second holds it off until 10 s.
    return std::min(lastChange_ + options_.quietPeriod, *firstChange_ + options_.longestDelay);
}

void FolderWatcher::report()
{
    // Cleared before the callback, so the batch counts as reported even when onChange throws.
    firstChange_.reset();
    if (!options_.onChange)
        return;
    try {
        options_.onChange();
    } catch (...) {
        // The caller's failure is its own to tell; watching goes on.
    }
}

}  // namespace lumarind
