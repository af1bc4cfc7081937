#include "app/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace lumarind {

void KeepStandardStreamsOpen()
{
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is the closed stream's own; it stays open
        // for the program's whole run.
        const int null = ::open("/dev/null", O_RDWR);
        if (null != stream && null >= 0)
            ::close(null);
    }
}

}  // namespace lumarind
