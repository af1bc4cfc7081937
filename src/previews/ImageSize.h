#pragma once

namespace lumarind {

struct ImageSize {
    int width = 0;
    int height = 0;

    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The size that fits in a `bound` x `bound` square with the same shape;
// never larger than `size` itself.
ImageSize FitInside(ImageSize size, int bound);

}  // namespace lumarind
