#include "app/StopSignals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace lumarind {
namespace {

// The status of a shell that sends itself `signal` and then exits 0.
int statusAfterSelfSignal(const char* signal, const posix_spawnattr_t* attributes)
{
    const std::string script = "kill -" + std::string(signal) + " $$; exit 0";
    char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                          nullptr};
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, "/bin/sh", nullptr, attributes, argv, environ), 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(SpawnSignalDefaults, AStartedProgramGetsNeitherTheIgnoredPipeSignalNorTheBlockedStopSignals)
{
    // In a thread of its own, as the stop signals stay blocked there.
    std::thread([] {
        IgnoreBrokenPipes();
        BlockStopSignals();
        ASSERT_EQ(statusAfterSelfSignal("PIPE", nullptr), 0) << "without the defaults the child inherits both";
        const SpawnSignalDefaults defaults;
        for (const auto& [name, number] : {std::pair{"PIPE", SIGPIPE}, std::pair{"TERM", SIGTERM},
                                          std::pair{"HUP", SIGHUP}}) {
            const int status = statusAfterSelfSignal(name, defaults.get());
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << name << " status " << status;
        }
    }).join();
}

}  // namespace
}  // namespace lumarind
