#pragma once

#include <string>
#include <string_view>

#include "album/AlbumPictures.h"
#include "album/ZipStream.h"

namespace lumarind {

// The archive of the album's original pictures as they are on disk now,
// under their paths below the root; pictures gone since the album was
// published are left out.
ZipLayout AlbumZipLayout(const AlbumPictureList& pictures);

// A file name as UTF-8, which an archive's names are flagged to be: a byte
// that is not part of valid UTF-8 is read as Latin-1, the likeliest meaning
// of a name from an older system.
std::string ArchiveName(std::string_view name);

// The Content-Disposition value offering the archive as "<title>.zip": the
// title made a safe file name, in ASCII for every browser and in UTF-8 as
// the extended parameter.
std::string ZipDisposition(std::string_view title);

}  // namespace lumarind
