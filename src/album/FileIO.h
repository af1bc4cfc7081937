#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ELmException.h"

namespace lumarind {

// "Cannot create file "<path>". <reason>": a file of the album (or a script)
// could not be written.
class ECreateFileError : public ELmException {
public:
    ECreateFileError(const std::string& path, int errorNumber);
};

enum class FileAccess {
    Shared,     // readable by everyone the umask allows: album files, scripts
    OwnerOnly,  // readable by the owner only, and flushed to disk: the settings
};

// Writes the bytes into a new file beside `path` and renames it over `path`
// once complete, so a reader (or a crash) sees the old or the new contents,
// never a mix. Throws ECreateFileError.
void ReplaceFile(const std::string& path, std::span<const char> bytes,
                 FileAccess access = FileAccess::Shared);
void ReplaceFile(const std::string& path, std::span<const unsigned char> bytes,
                 FileAccess access = FileAccess::Shared);

// Reads a whole regular file; false when it is missing or cannot be read.
bool ReadFileContents(const std::string& path, std::string& content);

// Text files of the album: every line followed by CR LF, the last included,
// bytes written as they are.
std::string JoinLines(const std::vector<std::string>& lines);
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace lumarind
