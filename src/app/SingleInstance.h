#pragma once

#include <string>

#include "base/UniqueFd.h"

namespace lumarind {

// One copy of the program runs per settings file: the first holds an
// exclusive lock on a file named after the settings file's path for as long
// as it runs, so copies with settings of their own (two albums on two ports)
// run side by side.
class SingleInstance {
public:
    explicit SingleInstance(const std::string& lockFile);

    // false when another copy holds the lock.
    bool First() const { return first_; }

    // Lumarind-<hash of the settings file's path>.lock in $XDG_RUNTIME_DIR,
    // else /tmp/Lumarind-<uid>-<hash>.lock.
    static std::string LockFileFor(const std::string& settingsFile);

private:
    UniqueFd lock_;
    bool first_ = true;
};

}  // namespace lumarind
