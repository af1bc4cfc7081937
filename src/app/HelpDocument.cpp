/*
 * Picks the help document by trying a help.chm, the shipped page and the installed page under the
 * program folder, in that order, returning the first regular file found, normalized, or empty.
 */
#include "app/HelpDocument.h"

#include <filesystem>

#include "album/AlbumFiles.h"
#include "app/AppTexts.h"

namespace lumarind {

std::string HelpDocument(const std::string& programFolder)
{
    namespace fs = std::filesystem;
    const std::string candidates[] = {TargetFile(programFolder, app_texts::kHelpFile),
                                      TargetFile(programFolder, app_texts::kHelpPage),
                                      TargetFile(programFolder, app_texts::kInstalledHelpPage)};
    for (const std::string& candidate : candidates) {
        std::error_code error;
        // The error code makes a missing or unreadable candidate count as absent instead of
        // throwing.
        if (fs::is_regular_file(candidate, error))
            return fs::path(candidate).lexically_normal().string();
    }
    return {};
}

}  // namespace lumarind
