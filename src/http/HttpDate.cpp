#include "http/HttpDate.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/TextUtil.h"

namespace lumarind {

namespace {

constexpr std::array<std::string_view, 7> kWeekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kSeparators = " \t,-";
constexpr int kSecondsPerDay = 86400;
constexpr int kTwoDigitYearPivot = 70;
constexpr int kMaxDay = 31;
constexpr int kMaxYear = 9999;

namespace chr = std::chrono;
constexpr chr::sys_days kDayZero{chr::year{1899} / chr::December / 30};

std::optional<int> wholeNumber(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0)
        return std::nullopt;
    return value;
}

// "hh:mm:ss" to seconds of the day.
std::optional<int> timeOfDay(std::string_view text)
{
    std::array<int, 3> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto colon = i + 1 < parts.size() ? text.find(':') : text.size();
        if (colon == std::string_view::npos)
            return std::nullopt;
        const auto part = wholeNumber(text.substr(0, colon));
        if (!part)
            return std::nullopt;
        parts[i] = *part;
        text.remove_prefix(std::min(colon + 1, text.size()));
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 60)
        return std::nullopt;
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

}  // namespace

double ParseHTTPDate(std::string_view text)
{
    // The three forms differ only in order and separators: take the month by
    // name, the time by its colons, and the numbers in order as day and year.
    std::optional<unsigned> month;
    std::optional<int> seconds;
    std::array<int, 2> numbers{};
    std::size_t numberCount = 0;
    while (!text.empty()) {
        const auto start = text.find_first_not_of(kSeparators);
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        const auto length = std::min(text.find_first_of(kSeparators), text.size());
        const std::string_view token = text.substr(0, length);
        text.remove_prefix(length);

        if (token.find(':') != std::string_view::npos) {
            if (seconds)
                return 0;
            seconds = timeOfDay(token);
            if (!seconds)
                return 0;
        } else if (const auto number = wholeNumber(token)) {
            if (numberCount == numbers.size())
                return 0;
            numbers[numberCount++] = *number;
        } else {
            for (std::size_t m = 0; m < kMonths.size(); ++m)
                if (SameText(token, kMonths[m]))
                    month = static_cast<unsigned>(m + 1);
            // Anything else (the weekday, "GMT") carries nothing needed here.
        }
    }
    if (!month || !seconds || numberCount != numbers.size())
        return 0;

    const int day = numbers[0];
    int fullYear = numbers[1];
    if (fullYear < 100)
        fullYear += fullYear < kTwoDigitYearPivot ? 2000 : 1900;
    // The calendar types keep only a few bits of day and year, so an
    // oversized number must not reach them and wrap into a valid date.
    if (day < 1 || day > kMaxDay || fullYear > kMaxYear)
        return 0;
    const chr::year_month_day date{chr::year{fullYear}, chr::month{*month},
                                   chr::day{static_cast<unsigned>(day)}};
    if (!date.ok())
        return 0;
    const auto days = (chr::sys_days{date} - kDayZero).count();
    return static_cast<double>(days) + static_cast<double>(*seconds) / kSecondsPerDay;
}

std::string FormatHTTPDate(double dateTime)
{
    const auto wholeDays = static_cast<long>(std::floor(dateTime));
    const auto seconds = static_cast<long>((dateTime - static_cast<double>(wholeDays)) * kSecondsPerDay + 0.5);
    const chr::sys_days day = kDayZero + chr::days{wholeDays + seconds / kSecondsPerDay};
    const long timeOfDay = seconds % kSecondsPerDay;
    const chr::year_month_day date{day};
    const chr::weekday weekday{day};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02ld:%02ld:%02ld GMT",
                  kWeekdays[weekday.c_encoding()].data(), static_cast<unsigned>(date.day()),
                  kMonths[static_cast<unsigned>(date.month()) - 1].data(), static_cast<int>(date.year()),
                  timeOfDay / 3600, timeOfDay / 60 % 60, timeOfDay % 60);
    return text;
}

}  // namespace lumarind
