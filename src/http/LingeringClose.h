#pragma once

#include <cstdint>

namespace lumarind {

class TLmTCPConnection;

// Closes a connection whose answer went out while bytes of the request may
// still be arriving unread. Closing at once would make the system reset the
// connection, which can destroy the answer before the client has read it; so
// the sending side is shut first, and whatever still comes is read and thrown
// away until the client closes, for at most `lingerMs` milliseconds and
// `maxBytes` bytes. Then the connection is closed.
void CloseAfterUnreadRequest(TLmTCPConnection& connection, int lingerMs, std::int64_t maxBytes);

}  // namespace lumarind
