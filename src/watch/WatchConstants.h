#pragma once

#include <chrono>
#include <cstddef>

namespace lumarind {

// A change is reported once the folder has been quiet this long...
inline constexpr std::chrono::milliseconds kWatchQuietPeriod{2000};
// ...or this long after the first change not yet reported, so that a long
// copy still shows its progress.
inline constexpr std::chrono::milliseconds kWatchLongestDelay{10000};
// Without change events the tree is listed again this often.
inline constexpr std::chrono::milliseconds kWatchPollInterval{60000};
// One read of the event queue; events are at most a name's length each.
inline constexpr std::size_t kWatchEventBufferBytes = 64 * 1024;

}  // namespace lumarind
