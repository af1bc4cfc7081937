#pragma once

#include <cstddef>
#include <vector>

#include "previews/ImageSize.h"

namespace lumarind {

// One channel of an image (Y, Cb or Cr), 8 bits a sample. The buffer may be
// larger than the image: the JPEG codec reads and writes luma in whole
// chroma blocks, so an odd-sized picture's Y plane has a column or row more.
struct Plane {
    int width = 0;
    int height = 0;
    int stride = 0;  // samples from one row to the next
    std::vector<unsigned char> samples;

    // Keeps the buffer's capacity, so a plane reused for picture after
    // picture allocates only when one is larger than all before.
    void Resize(ImageSize size) { Resize(size, size); }
    void Resize(ImageSize size, ImageSize allocated)
    {
        width = size.width;
        height = size.height;
        stride = allocated.width;
        samples.resize(static_cast<std::size_t>(allocated.width) * static_cast<std::size_t>(allocated.height));
    }
    ImageSize Size() const { return {width, height}; }
    int AllocatedRows() const { return stride > 0 ? static_cast<int>(samples.size() / static_cast<std::size_t>(stride)) : 0; }
    unsigned char* Row(int y) { return samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride); }
    const unsigned char* Row(int y) const
    {
        return samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    }

    // Repeats the last column and row into the room beyond the image, so
    // that the encoder's edge blocks hold nothing but the picture.
    void FillPadding();
};

}  // namespace lumarind
