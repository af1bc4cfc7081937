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

void AlbumLog::AddLogLine(std::string_view pattern, std::initializer_list<FormatArg> args)
{
    if (!LogEnabled.load(std::memory_order_relaxed))
        return;
    thread_local std::string line;
    line.clear();
    FormatTo(line, pattern, args);
    AddLogLine(line);
}

}  // namespace lumarind
