#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace lumarind {

// An ordered list of text lines: the plain list operations shared by the
// header list and the name=value lists.
class LineList {
public:
    using const_iterator = std::vector<std::string>::const_iterator;

    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    const std::string& operator[](std::size_t index) const { return lines_[index]; }
    std::string& operator[](std::size_t index) { return lines_[index]; }
    const_iterator begin() const { return lines_.begin(); }
    const_iterator end() const { return lines_.end(); }

    void add(std::string line)
    {
        // A header block has a handful of lines: room for them at once.
        if (lines_.capacity() == 0)
            lines_.reserve(kInitialRoom);
        lines_.push_back(std::move(line));
    }
    void erase(std::size_t index) { lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index)); }
    void clear() { lines_.clear(); }

protected:
    LineList() = default;
    ~LineList() = default;
    LineList(const LineList&) = default;
    LineList& operator=(const LineList&) = default;
    LineList(LineList&&) noexcept = default;
    LineList& operator=(LineList&&) noexcept = default;

private:
    static constexpr std::size_t kInitialRoom = 8;
    std::vector<std::string> lines_;
};

}  // namespace lumarind
