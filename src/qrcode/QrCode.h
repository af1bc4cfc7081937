#pragma once

#include <string_view>
#include <vector>

namespace lumarind {

// A QR code of a text: error correction level M, so a code still scans with
// part of it glared or cut off, and every byte in 8-bit mode, so a URL keeps
// its exact bytes whatever characters it holds. The smallest version that
// holds the text is chosen.
class QrCode {
public:
    // Light modules a reader needs around the code, on every side.
    static constexpr int kQuietZone = 4;
    // Bytes the largest code (version 40) holds at level M in 8-bit mode.
    static constexpr int kMaxBytes = 2331;

    // Throws ELmException for an empty text or one longer than kMaxBytes.
    explicit QrCode(std::string_view text);

    int Version() const { return version_; }
    // Modules per side, the quiet zone left out.
    int Size() const { return size_; }
    // Whether the module in column `x`, row `y` (from the top left) is dark;
    // anywhere outside the code, in its quiet zone, it is light.
    bool Dark(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < size_ && y < size_ && modules_[static_cast<std::size_t>(y * size_ + x)];
    }

    bool operator==(const QrCode&) const = default;

private:
    int version_ = 0;
    int size_ = 0;
    std::vector<bool> modules_;
};

}  // namespace lumarind
