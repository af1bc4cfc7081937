#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tcp/TLmIOHandler.h"

namespace lumarind::test {

// Stands in for a socket under a connection, so that partial reads, the
// peer's close and failures happen exactly where a test wants them: preset
// input handed out in pieces of at most BytesPerRead, every send recorded
// (in pieces of at most BytesPerWrite), and a failure after a set number of
// operations.
class FakeIOHandler : public TLmIOHandler {
public:
    explicit FakeIOHandler(std::string input = {});

    std::string Input;  // bytes still to be received
    std::size_t BytesPerRead = SIZE_MAX;
    std::size_t BytesPerWrite = SIZE_MAX;
    // Once Input is used up: true, the peer has closed (a receive gives 0);
    // false, nothing more arrives (every wait times out).
    bool CloseAfterInput = true;
    // Receives and sends that succeed before every further one fails with
    // FailErrno; -1 never fails.
    int FailAfter = -1;
    int FailErrno = ECONNRESET;

    std::vector<std::string> Sent;  // one entry per SendBytes call
    std::vector<bool> SentWithMore;  // per entry of Sent: said that more follow
    int Receives = 0;               // ReceiveBytes calls
    std::string SentText() const;

    bool WaitReadable(int timeoutMs) override;
    ssize_t ReceiveBytes(void* memory, std::size_t count) override;
    ssize_t SendBytes(const void* memory, std::size_t count) override;
    ssize_t SendBytesWithMore(const void* memory, std::size_t count) override;

private:
    bool Fails();

    int operations_ = 0;
};

}  // namespace lumarind::test
