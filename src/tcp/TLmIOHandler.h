#pragma once

#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "tcp/TLmComponent.h"

namespace lumarind {

// The socket work under a connection, behind a small interface so that a test
// double can stand in for a socket. A failing ReceiveBytes or SendBytes
// returns -1 and leaves errno for TLmStack::LastSocketError.
//
// CloseHandler may be called from another thread while the owner is blocked
// in WaitReadable or ReceiveBytes; it must make that call return at once.
class TLmIOHandler : public TLmComponent {
public:
    ~TLmIOHandler() override = default;

    bool IsActive() const { return isActive_.load(std::memory_order_acquire); }

    virtual void AcceptedHook() {}
    virtual void OpenHandler() { isActive_.store(true, std::memory_order_release); }
    virtual void CloseHandler() { isActive_.store(false, std::memory_order_release); }
    virtual bool HandlerConnected() const { return IsActive(); }
    // true when data (or the end of the stream) can be received within
    // timeoutMs; -2 waits without limit.
    virtual bool WaitReadable(int timeoutMs) = 0;
    virtual ssize_t ReceiveBytes(void* memory, std::size_t count) = 0;
    // Receives what has arrived without waiting; -1 with errno EAGAIN when
    // nothing has. Saves a readiness wait when data is already there.
    virtual ssize_t ReceiveAvailable(void*, std::size_t)
    {
        errno = EAGAIN;
        return -1;
    }
    virtual ssize_t SendBytes(const void* memory, std::size_t count) = 0;
    // The same for bytes that more follow at once: a socket may hold them
    // back to send them together.
    virtual ssize_t SendBytesWithMore(const void* memory, std::size_t count) { return SendBytes(memory, count); }
    // Sends up to `count` bytes of an open file from byte `offset` on; the
    // bytes sent, 0 when the file has none there, -1 as SendBytes. This one
    // reads a block of at most kFileBlockSize and sends all of it; a socket
    // lets the kernel copy the file instead.
    virtual ssize_t SendFileBytes(int fileHandle, std::int64_t offset, std::size_t count);
    // While held, only full segments leave; releasing it sends the rest at
    // once. Nothing where there are no segments.
    virtual void HoldPartialSegments(bool /*hold*/) noexcept {}

private:
    std::atomic<bool> isActive_{false};
};

}  // namespace lumarind
