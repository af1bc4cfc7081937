#pragma once

#include <cstddef>
#include <vector>

#include "previews/ImageSize.h"

namespace lumarind {

// One channel of an image (Y, Cb or Cr), 8 bits a sample, rows packed
// without padding.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> samples;

    // Keeps the buffer's capacity, so a plane reused for picture after
    // picture allocates only when one is larger than all before.
    void Resize(ImageSize size)
    {
        width = size.width;
        height = size.height;
        samples.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }
    ImageSize Size() const { return {width, height}; }
    unsigned char* Row(int y) { return samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const unsigned char* Row(int y) const
    {
        return samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
};

}  // namespace lumarind
