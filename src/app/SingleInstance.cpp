#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "app/AppTexts.h"

namespace lumarind {

namespace {

// FNV-1a: the same path gives the same name in every build of the program,
// which std::hash does not promise.
std::uint64_t pathHash(std::string_view path)
{
    constexpr std::uint64_t kOffsetBasis = 14695981039346656037ull;
    constexpr std::uint64_t kPrime = 1099511628211ull;
    std::uint64_t hash = kOffsetBasis;
    for (const unsigned char c : path) {
        hash ^= c;
        hash *= kPrime;
    }
    return hash;
}

std::string hex(std::uint64_t value)
{
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text(sizeof value * 2, '0');
    for (auto it = text.rbegin(); it != text.rend(); ++it, value >>= 4)
        *it = kDigits[value & 0xf];
    return text;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& lockFile)
{
    lock_.reset(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // A lock file that cannot be made locks nothing: the program runs rather
    // than refusing to start.
    first_ = !lock_.valid() || ::flock(lock_.get(), LOCK_EX | LOCK_NB) == 0;
}

std::string SingleInstance::LockFileFor(const std::string& settingsFile)
{
    // Two spellings of one file (a relative path, a link) are one lock.
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(settingsFile, error);
    const std::string hash = hex(pathHash(error ? settingsFile : canonical.string()));
    const std::string name = std::string(app_texts::kLockFilePrefix);
    const std::string extension(app_texts::kLockFileExtension);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/" + name + hash + extension;
    return std::string(app_texts::kSharedLockFolder) + "/" + name + std::to_string(::getuid()) + "-" + hash +
           extension;
}

}  // namespace lumarind
