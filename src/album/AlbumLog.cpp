#include "album/AlbumLog.h"

namespace lumarind {

void AlbumLog::AddLogLine(std::string_view text)
{
    if (!LogEnabled.load(std::memory_order_relaxed))
        return;
    const std::lock_guard guard(lock_);
    if (sink_)
        sink_(text);
}

}  // namespace lumarind
