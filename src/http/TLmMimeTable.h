#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumarind {

// Maps a file's extension to its content type: the built-in lines, amended by
// the platform's MIME registry (/etc/mime.types). Filled once, then only read,
// so a filled table serves many threads at once.
class TLmMimeTable {
public:
    // `registryFile` is the platform's registry; tests point it elsewhere.
    explicit TLmMimeTable(bool autoFill = true, std::string registryFile = std::string(kDefaultRegistryFile));

    static constexpr std::string_view kDefaultRegistryFile = "/etc/mime.types";

    // The type for the extension of `fileName` (from its last "." after the
    // last separator), "application/octet-stream" when there is none.
    std::string MimeTypeOf(std::string_view fileName);

    // Lower-cases both, puts "." before the extension when missing; raises
    // ELmException for an empty extension or type, or a known extension.
    void AddEntry(std::string_view extension, std::string_view type);
    // Replaces the table by `lines` of extension, separator and type, skipping
    // lines without extension and extensions already taken.
    void LoadEntries(const std::vector<std::string>& lines, std::string_view separator);
    // Fills an empty table; a filled one stays as it is.
    void EnsureFilled();

    const std::vector<std::string>& FileExtensions() const { return fileExtensions_; }
    const std::vector<std::string>& MimeTypes() const { return mimeTypes_; }

private:
    const std::string* find(std::string_view lowerExtension) const;

    std::string registryFile_;
    std::vector<std::string> fileExtensions_;
    std::vector<std::string> mimeTypes_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace lumarind
