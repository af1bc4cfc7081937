#include "http/LingeringClose.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "http/HttpConstants.h"
#include "base/ELmException.h"
#include "tcp/TLmIOHandlerSocket.h"
#include "tcp/TLmTCPConnection.h"

namespace lumarind {

namespace {

void discardUntilClosed(TLmSocketHandle& binding, int lingerMs, std::int64_t maxBytes)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(lingerMs);
    std::array<char, kLingerChunkBytes> buffer;
    std::int64_t discarded = 0;
    while (discarded < maxBytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !binding.SelectSocket(static_cast<int>(left)))
            return;
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), maxBytes - discarded));
        const ssize_t received = binding.Receive(buffer.data(), wanted, MSG_DONTWAIT);
        if (received == 0 || (received < 0 && errno != EAGAIN && errno != EINTR))
            return;  // the client closed, or the connection is gone
        if (received > 0)
            discarded += received;
    }
}

}  // namespace

void CloseAfterUnreadRequest(TLmTCPConnection& connection, int lingerMs, std::int64_t maxBytes)
{
    if (TLmIOHandlerSocket* socket = connection.SocketHandler(); socket && socket->SocketBinding()) {
        TLmSocketHandle& binding = *socket->SocketBinding();
        try {
            binding.ShutdownSending();
            discardUntilClosed(binding, lingerMs, maxBytes);
        } catch (const ELmException&) {
            // A socket that fails now is closed below all the same.
        }
    }
    connection.CloseConnection();
}

}  // namespace lumarind
