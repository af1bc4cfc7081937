#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/UniqueFd.h"
#include "watch/FolderTree.h"
#include "watch/WatchConstants.h"

namespace lumarind {

// Says "something changed" in a folder tree: the folder and every sub-folder
// but hidden ones, including folders created or moved in later. Changes are
// gathered until the tree has been quiet for a while, or for at most a longer
// while, and then reported once, on the watcher's own thread. Where the
// system gives no change events (no inotify, or its watch limit reached) the
// tree is listed at intervals and compared instead.
class FolderWatcher {
public:
    struct Options {
        // Which files matter: changes to others (files the caller writes
        // itself, say) are never reported. Folders always matter.
        FileNameFilter relevant;
        // On the watcher's thread, one call at a time; destroying the watcher
        // waits for a call in progress, so it must not destroy the watcher.
        std::function<void()> onChange;
        // Once, on the watcher's thread, when changes cannot be watched and
        // the tree is listed at intervals instead; the reason is the system's.
        std::function<void(std::string_view reason)> onPolling;
        std::chrono::milliseconds quietPeriod = kWatchQuietPeriod;
        std::chrono::milliseconds longestDelay = kWatchLongestDelay;
        std::chrono::milliseconds pollInterval = kWatchPollInterval;
        // Lists the tree at intervals from the start, without change events.
        bool listAtIntervals = false;
    };

    // Every change from its return on is reported.
    FolderWatcher(std::string root, Options options);
    // Stops the thread and waits for it.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

private:
    using Clock = std::chrono::steady_clock;

    // The reason why change events cannot be had, or nothing when they can.
    std::optional<std::string> watchEvents();
    // 0, or the errno that makes watching impossible (the root cannot be
    // watched, or the system's limit is reached).
    int addTree(const std::string& folder);
    void removeTree(const std::string& folder);
    // False when watching has become impossible and the tree is listed instead.
    bool readEvents();
    bool handleEvent(int wd, std::uint32_t mask, std::string_view name);
    void listAtIntervals(const std::string& reason);

    void run();
    void eventLoop();
    void pollLoop();
    void noteChange();
    std::optional<Clock::time_point> reportDue() const;
    void report();

    const std::string root_;
    const Options options_;
    UniqueFd events_;  // the inotify instance; invalid when listing at intervals
    UniqueFd wake_;    // an eventfd the destructor writes to end the event wait
    std::map<int, std::string> folders_;  // watch descriptor -> folder
    std::map<std::string, int> watches_;  // folder -> watch descriptor
    std::vector<char> buffer_;
    std::map<std::string, FileStamp> listing_;
    std::optional<std::string> pollingReason_;
    std::optional<Clock::time_point> firstChange_;
    Clock::time_point lastChange_{};

    std::mutex stopLock_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    // Last: the thread ends before anything it uses goes.
    std::thread thread_;
};

}  // namespace lumarind
