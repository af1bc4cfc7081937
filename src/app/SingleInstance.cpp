#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace lumarind {

SingleInstance::SingleInstance() : SingleInstance(DefaultLockFile()) {}

SingleInstance::SingleInstance(const std::string& lockFile)
{
    lock_.reset(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // A lock file that cannot be made locks nothing: the program runs rather
    // than refusing to start.
    first_ = !lock_.valid() || ::flock(lock_.get(), LOCK_EX | LOCK_NB) == 0;
}

std::string SingleInstance::DefaultLockFile()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/Lumarind.lock";
    return "/tmp/Lumarind-" + std::to_string(::getuid()) + ".lock";
}

}  // namespace lumarind
