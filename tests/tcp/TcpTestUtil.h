#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WaitUntil.h"
#include "tcp/TLmSocketHandle.h"

namespace lumarind::test {

// A binding listening on 127.0.0.1 at a port the system chose.
inline std::unique_ptr<TLmSocketHandle> ListenOnLoopback()
{
    auto binding = std::make_unique<TLmSocketHandle>();
    binding->IP = "127.0.0.1";
    binding->OpenNewSocket();
    binding->BindToAddress();
    binding->ListenBinding(16);
    return binding;
}

// Counts and waits for events raised on other threads.
class EventLog {
public:
    void Add(const std::string& entry)
    {
        {
            const std::lock_guard lock(mutex_);
            entries_.push_back(entry);
        }
        changed_.notify_all();
    }
    std::size_t Count(const std::string& entry) const
    {
        const std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry));
    }
    bool WaitFor(const std::string& entry, std::size_t count = 1)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] {
            return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry)) >= count;
        });
    }
    std::vector<std::string> Entries() const
    {
        const std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

}  // namespace lumarind::test
