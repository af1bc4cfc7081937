#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace lumarind::test {

// Generous: a loaded 2-core machine under a sanitizer is slow.
inline constexpr std::chrono::seconds kDeadline{20};

// Waits for a condition that no event announces, looking again every few
// milliseconds; false when the deadline passes first.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kDeadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace lumarind::test
