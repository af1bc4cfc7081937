#include "album/SessionLog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>

#include "album/AlbumTexts.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace texts = album_texts;

namespace {

// The start time is kept as text that reads back to the second whatever the
// locale: "2026-12-12 15:42:01", local time.
constexpr const char* kStartTimeFormat = "%Y-%m-%d %H:%M:%S";
constexpr const char* kLongTimeFormat = "%H:%M:%S";

std::string localTime(std::time_t when, const char* format)
{
    std::tm parts{};
    ::localtime_r(&when, &parts);
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

std::optional<std::time_t> parseStartTime(const std::string& text)
{
    std::tm parts{};
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) != 6 ||
        static_cast<std::size_t>(consumed) != text.size())
        return std::nullopt;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    parts.tm_isdst = -1;
    const std::time_t when = std::mktime(&parts);
    if (when == -1)
        return std::nullopt;
    return when;
}

}  // namespace

void SessionLog::HTTPServerSessionStart(TLmHTTPSession& session)
{
    const std::time_t now = std::time(nullptr);
    {
        const auto guard = session.Lock();
        session.Content.setValue(texts::kStartTime, localTime(now, kStartTimeFormat));
    }
    log_.AddLogLine(texts::kStartingSession, {session.SessionID, localTime(now, kLongTimeFormat)});
    ToggleSessionEntry(session.SessionID);
}

void SessionLog::HTTPServerSessionEnd(TLmHTTPSession& session)
{
    const std::time_t now = std::time(nullptr);
    log_.AddLogLine(texts::kEndingSession, {session.SessionID, localTime(now, kLongTimeFormat)});
    std::string startTime;
    {
        const auto guard = session.Lock();
        startTime = session.Content.valueOf(texts::kStartTime);
    }
    // The page's form can overwrite or remove the start time: the session
    // still ends, only without a duration.
    if (const auto started = parseStartTime(startTime))
        log_.AddLogLine(texts::kSessionDuration, {static_cast<std::int64_t>(std::difftime(now, *started))});
    ToggleSessionEntry(session.SessionID);
}

void SessionLog::ToggleSessionEntry(const std::string& id)
{
    if (!log_.LogEnabled)
        return;
    const std::lock_guard guard(log_.LogLock());
    const auto it = std::find(entries_.begin(), entries_.end(), id);
    if (it != entries_.end())
        entries_.erase(it);
    else
        entries_.push_back(id);
}

std::vector<std::string> SessionLog::Entries() const
{
    const std::lock_guard guard(log_.LogLock());
    return entries_;
}

void SessionLog::Clear()
{
    const std::lock_guard guard(log_.LogLock());
    entries_.clear();
}

}  // namespace lumarind
