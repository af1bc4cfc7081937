#include "album/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "album/AlbumTexts.h"
#include "base/TextUtil.h"
#include "base/UniqueFd.h"

namespace lumarind {

namespace {

std::string temporaryName(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

ECreateFileError::ECreateFileError(const std::string& path, int errorNumber)
    : ELmException(Format(album_texts::kCannotCreateFile, {path, std::strerror(errorNumber)}))
{
}

void ReplaceFile(const std::string& path, std::span<const char> bytes, FileAccess access)
{
    const std::string temporary = temporaryName(path);
    const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.valid())
        throw ECreateFileError(path, errno);

    bool ok = writeAll(fd.get(), bytes.data(), bytes.size());
    if (ok && access == FileAccess::OwnerOnly)
        ok = ::fsync(fd.get()) == 0;
    int error = errno;
    if (::close(fd.release()) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        throw ECreateFileError(path, error);
    }
}

void ReplaceFile(const std::string& path, std::span<const unsigned char> bytes, FileAccess access)
{
    ReplaceFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, access);
}

bool ReadFileContents(const std::string& path, std::string& content)
{
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0)
            content.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void WriteTextLines(const std::string& path, const std::vector<std::string>& lines)
{
    ReplaceFile(path, std::span<const char>(JoinLines(lines)));
}

}  // namespace lumarind
