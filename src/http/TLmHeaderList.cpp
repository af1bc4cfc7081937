#include "http/TLmHeaderList.h"

#include <algorithm>

#include "base/TextUtil.h"

namespace lumarind {

namespace {

constexpr std::string_view kNameSeparator = ":";
constexpr std::string_view kStoredSeparator = ": ";

// The name is the text before the first ":"; a line without one has an empty
// name, which no look-up may find.
bool hasName(std::string_view line, std::string_view name)
{
    const auto colon = line.find(kNameSeparator);
    return colon != std::string_view::npos && SameText(line.substr(0, colon), name);
}

bool isContinuation(std::string_view line)
{
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

}  // namespace

int TLmHeaderList::FindLine(std::string_view name) const
{
    for (std::size_t i = 0; i < size(); ++i) {
        if (hasName((*this)[i], name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string TLmHeaderList::valueAt(std::size_t index) const
{
    const std::string_view line = (*this)[index];
    const auto colon = line.find(kNameSeparator);
    std::string value(Trim(colon == std::string_view::npos ? line : line.substr(colon + 1)));
    // Each piece is trimmed and joined by one blank; trimming the tail in place
    // keeps a long run of continuation lines linear.
    for (std::size_t next = index + 1; next < size() && isContinuation((*this)[next]); ++next) {
        while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ')
            value.pop_back();
        value += ' ';
        value += Trim((*this)[next]);
    }
    return std::string(Trim(value));
}

std::string TLmHeaderList::ValueOf(std::string_view name) const
{
    const int index = FindLine(name);
    return index < 0 ? std::string{} : valueAt(static_cast<std::size_t>(index));
}

void TLmHeaderList::ValuesOf(std::string_view name, std::vector<std::string>& destination) const
{
    for (std::size_t i = 0; i < size(); ++i) {
        if (hasName((*this)[i], name))
            destination.push_back(valueAt(i));
    }
}

void TLmHeaderList::StoreValue(std::string_view name, std::string_view value)
{
    int index = FindLine(name);
    if (value.empty()) {
        if (index >= 0)
            erase(static_cast<std::size_t>(index));
        return;
    }
    std::string line;
    line.reserve(name.size() + kStoredSeparator.size() + value.size());
    line.append(name).append(kStoredSeparator);
    const std::size_t valueStart = line.size();
    line.append(value);
    // A CR or LF inside a value would end the line on the wire and let the
    // rest pass for a header line (or a body) of its own.
    std::replace_if(line.begin() + static_cast<std::ptrdiff_t>(valueStart), line.end(),
                    [](char c) { return c == '\r' || c == '\n'; }, ' ');
    if (index < 0)
        add(std::move(line));
    else
        (*this)[static_cast<std::size_t>(index)] = std::move(line);
}

}  // namespace lumarind
