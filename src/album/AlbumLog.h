#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "base/TextUtil.h"

namespace lumarind {

// The album's log: every part of the system writes its lines through
// AddLogLine, from any thread. Lines are handed to the sink under LogLock, one
// at a time; the sink must not wait for another thread (the window's sink
// queues the line for the window thread).
class AlbumLog {
public:
    using Sink = std::function<void(std::string_view line)>;

    explicit AlbumLog(Sink sink = {}) : sink_(std::move(sink)) {}

    // Latched from "Enable log" at each switch-on; lines are written only
    // while it is set.
    std::atomic<bool> LogEnabled{false};

    void AddLogLine(std::string_view text);
    // Fills `pattern` as Format does, only while the log is enabled, in a
    // buffer the calling thread keeps for its lines.
    void AddLogLine(std::string_view pattern, std::initializer_list<FormatArg> args);

    // Guards the log and the session list; held only for each change.
    std::mutex& LogLock() { return lock_; }

private:
    Sink sink_;
    std::mutex lock_;
};

}  // namespace lumarind
