#include "http/NameValueList.h"

#include "base/TextUtil.h"

namespace lumarind {

namespace {

constexpr char kSeparator = '=';

}  // namespace

int NameValueList::indexOfName(std::string_view name) const
{
    for (std::size_t i = 0; i < size(); ++i) {
        const std::string_view line = (*this)[i];
        const auto separator = line.find(kSeparator);
        if (separator != std::string_view::npos && SameText(line.substr(0, separator), name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string NameValueList::valueOf(std::string_view name) const
{
    const int index = indexOfName(name);
    if (index < 0)
        return {};
    const std::string& line = (*this)[static_cast<std::size_t>(index)];
    return line.substr(line.find(kSeparator) + 1);
}

void NameValueList::setValue(std::string_view name, std::string_view value)
{
    const int index = indexOfName(name);
    if (value.empty()) {
        if (index >= 0)
            erase(static_cast<std::size_t>(index));
        return;
    }
    std::string line = std::string(name) + kSeparator + std::string(value);
    if (index < 0)
        add(std::move(line));
    else
        (*this)[static_cast<std::size_t>(index)] = std::move(line);
}

}  // namespace lumarind
