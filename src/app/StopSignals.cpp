#include "app/StopSignals.h"

#include <pthread.h>

namespace lumarind {

sigset_t BlockStopSignals()
{
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
    return stopSet;
}

}  // namespace lumarind
