#include "app/ShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include "app/StopSignals.h"

extern char** environ;

namespace lumarind {

void ShellOpen(const std::string& target)
{
    // A shell that starts xdg-open in the background and ends at once: the
    // opener is then nobody's child, and no zombie is left behind.
    const char* script = "xdg-open \"$1\" >/dev/null 2>&1 &";
    char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script),
                          const_cast<char*>("sh"), const_cast<char*>(target.c_str()), nullptr};
    pid_t shell = 0;
    const SpawnSignalDefaults signalDefaults;
    if (posix_spawn(&shell, "/bin/sh", nullptr, signalDefaults.get(), argv, environ) == 0) {
        int status = 0;
        ::waitpid(shell, &status, 0);
    }
}

}  // namespace lumarind
