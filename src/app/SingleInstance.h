#pragma once

#include <string>

#include "tcp/UniqueFd.h"

namespace lumarind {

// Only one copy of the program runs at a time: the first holds an exclusive
// lock on Lumarind.lock in $XDG_RUNTIME_DIR (else /tmp/Lumarind-<uid>.lock)
// for as long as it runs.
class SingleInstance {
public:
    SingleInstance();
    explicit SingleInstance(const std::string& lockFile);

    // false when another copy holds the lock.
    bool First() const { return first_; }

    static std::string DefaultLockFile();

private:
    UniqueFd lock_;
    bool first_ = true;
};

}  // namespace lumarind
