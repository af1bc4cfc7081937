#include "http/TLmMimeTable.h"

#include <fstream>
#include <sstream>

#include "http/DefaultMimeList.h"
#include "http/HttpConstants.h"
#include "base/ELmException.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {

std::string withDot(std::string extension)
{
    if (!extension.starts_with('.'))
        extension.insert(extension.begin(), '.');
    return extension;
}

// Replaces the first line for `extension` (compared without regard to case)
// by extension=type, or appends one.
void setLine(std::vector<std::string>& lines, const std::string& extension, const std::string& type)
{
    std::string line = extension + "=" + type;
    for (std::string& existing : lines) {
        if (SameText(std::string_view(existing).substr(0, existing.find('=')), extension)) {
            existing = std::move(line);
            return;
        }
    }
    lines.push_back(std::move(line));
}

// /etc/mime.types: a type, then its extensions without dots; "#" comments.
void amendFromRegistry(std::vector<std::string>& lines, const std::string& registryFile)
{
    std::ifstream registry(registryFile);
    std::string text;
    while (std::getline(registry, text)) {
        std::istringstream words(text.substr(0, text.find('#')));
        std::string type;
        if (!(words >> type))
            continue;
        for (std::string extension; words >> extension;)
            setLine(lines, "." + extension, type);
    }
}

}  // namespace

TLmMimeTable::TLmMimeTable(bool autoFill, std::string registryFile) : registryFile_(std::move(registryFile))
{
    if (autoFill)
        EnsureFilled();
}

const std::string* TLmMimeTable::find(std::string_view lowerExtension) const
{
    const auto it = index_.find(std::string(lowerExtension));
    return it == index_.end() ? nullptr : &mimeTypes_[it->second];
}

std::string TLmMimeTable::MimeTypeOf(std::string_view fileName)
{
    const auto dot = fileName.rfind('.');
    const auto separator = fileName.find_last_of("/\\");
    std::string extension;
    if (dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator))
        extension = LowerCase(fileName.substr(dot));
    if (extension.empty())
        return std::string(kDefaultMimeType);
    const std::string* type = find(extension);
    if (!type) {
        EnsureFilled();
        type = find(extension);
    }
    return type ? *type : std::string(kDefaultMimeType);
}

void TLmMimeTable::AddEntry(std::string_view extension, std::string_view type)
{
    std::string lowerExtension = LowerCase(extension);
    if (lowerExtension.empty())
        throw ELmException(std::string(kErrExtensionIsEmpty));
    lowerExtension = withDot(std::move(lowerExtension));
    std::string lowerType = LowerCase(type);
    if (lowerType.empty())
        throw ELmException(std::string(kErrMimetypeIsEmpty));
    if (find(lowerExtension))
        throw ELmException(std::string(kErrExtensionAlreadyExits));
    index_.emplace(lowerExtension, fileExtensions_.size());
    fileExtensions_.push_back(std::move(lowerExtension));
    mimeTypes_.push_back(std::move(lowerType));
}

void TLmMimeTable::LoadEntries(const std::vector<std::string>& lines, std::string_view separator)
{
    fileExtensions_.clear();
    mimeTypes_.clear();
    index_.clear();
    for (const std::string& line : lines) {
        // A line without separator has no text before it: no extension.
        const auto at = line.find(separator);
        if (at == 0 || at == std::string::npos)
            continue;
        const std::string key = withDot(LowerCase(std::string_view(line).substr(0, at)));
        if (!find(key))
            AddEntry(key, std::string_view(line).substr(at + separator.size()));
    }
}

void TLmMimeTable::EnsureFilled()
{
    if (!fileExtensions_.empty())
        return;
    std::vector<std::string> lines(kDefaultMimeList.begin(), kDefaultMimeList.end());
    amendFromRegistry(lines, registryFile_);
    LoadEntries(lines, "=");
}

}  // namespace lumarind
