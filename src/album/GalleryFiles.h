#pragma once

#include <string>
#include <string_view>

namespace lumarind {

// One file of the gallery page, which the program carries and serves under
// "/.lumarind/" itself: its bytes, its content type and a tag that changes
// with its bytes (so a browser revalidates a small file cheaply).
struct GalleryFile {
    std::string_view bytes;
    std::string_view contentType;
    std::string etag;  // quoted
};

// The gallery's file at `rest`, the address below "/.lumarind/" ("" for the
// page itself); nullptr for anything else.
const GalleryFile* FindGalleryFile(std::string_view rest);

}  // namespace lumarind
