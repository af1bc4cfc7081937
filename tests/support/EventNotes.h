#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lumarind::test {

// Events noted from any thread, kept in the order they came.
class EventNotes {
public:
    void Note(std::string event)
    {
        const std::lock_guard lock(lock_);
        notes_.push_back(std::move(event));
    }
    // The events noted since the last call.
    std::vector<std::string> Take()
    {
        const std::lock_guard lock(lock_);
        return std::exchange(notes_, {});
    }
    // Whether one of the events not yet taken matches.
    bool Any(const std::function<bool(const std::string&)>& matches) const
    {
        const std::lock_guard lock(lock_);
        return std::any_of(notes_.begin(), notes_.end(), matches);
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> notes_;
};

}  // namespace lumarind::test
