#include "tcp/TLmIOHandler.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include "tcp/TcpConstants.h"

namespace lumarind {

ssize_t TLmIOHandler::SendFileBytes(int fileHandle, std::int64_t offset, std::size_t count)
{
    const std::size_t want = std::min(count, kFileBlockSize);
    const auto block = std::make_unique_for_overwrite<char[]>(want);
    ssize_t got = 0;
    do
        got = ::pread(fileHandle, block.get(), want, offset);
    while (got == -1 && errno == EINTR);
    if (got <= 0)
        return got;
    // The whole block goes out before the call returns: what was read once
    // is not read again.
    ssize_t sent = 0;
    while (sent < got) {
        const ssize_t result = SendBytes(block.get() + sent, static_cast<std::size_t>(got - sent));
        if (result <= 0)
            return sent > 0 ? sent : result;
        sent += result;
    }
    return sent;
}

}  // namespace lumarind
