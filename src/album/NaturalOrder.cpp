#include "album/NaturalOrder.h"

#include <algorithm>

#include "base/TextUtil.h"

namespace lumarind {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The run of digits at the start of `text`, without its leading zeros.
std::string_view digitRun(std::string_view text, std::size_t& length)
{
    length = 0;
    while (length < text.size() && isDigit(text[length]))
        ++length;
    std::string_view run = text.substr(0, length);
    while (run.size() > 1 && run.front() == '0')
        run.remove_prefix(1);
    return run;
}

// <0, 0 or >0 in natural order, without the byte fallback.
int naturalCompare(std::string_view a, std::string_view b)
{
    while (!a.empty() && !b.empty()) {
        if (isDigit(a.front()) && isDigit(b.front())) {
            std::size_t lengthA = 0;
            std::size_t lengthB = 0;
            const std::string_view runA = digitRun(a, lengthA);
            const std::string_view runB = digitRun(b, lengthB);
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
            if (const int order = runA.compare(runB); order != 0)
                return order;
            a.remove_prefix(lengthA);
            b.remove_prefix(lengthB);
            continue;
        }
        const char ca = AsciiLower(a.front());
        const char cb = AsciiLower(b.front());
        if (ca != cb)
            return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
        a.remove_prefix(1);
        b.remove_prefix(1);
    }
    return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
}

// The folder components of a relative path and its name.
struct SplitPath {
    std::vector<std::string_view> folders;
    std::string_view name;
};

SplitPath splitPath(std::string_view path)
{
    SplitPath split;
    for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/')) {
        split.folders.push_back(path.substr(0, slash));
        path.remove_prefix(slash + 1);
    }
    split.name = path;
    return split;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b)
{
    const int order = naturalCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

void SortByFolderNaturally(std::vector<std::string>& relativePaths)
{
    std::stable_sort(relativePaths.begin(), relativePaths.end(), [](const std::string& a, const std::string& b) {
        const SplitPath pa = splitPath(a);
        const SplitPath pb = splitPath(b);
        const std::size_t common = std::min(pa.folders.size(), pb.folders.size());
        for (std::size_t i = 0; i < common; ++i)
            if (pa.folders[i] != pb.folders[i])
                return NaturalLess(pa.folders[i], pb.folders[i]);
        // In the same folder so far: the one whose own folder ends here first.
        if (pa.folders.size() != pb.folders.size())
            return pa.folders.size() < pb.folders.size();
        return NaturalLess(pa.name, pb.name);
    });
}

}  // namespace lumarind
