#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>

#include "tcp/TLmStack.h"

namespace lumarind {

// A binding: one socket with its local and remote address.
//
// The binding's own thread uses it; CloseBindingSocket may come from any
// thread at any time, to end a wait or receive blocked in the owner. It shuts
// the socket down at once (which wakes every blocked call), but the descriptor
// itself is closed only when no call is still running on it, so a number the
// kernel hands out again is never touched. Opening, accepting into, resetting
// and destroying a binding are its owner's business alone.
class TLmSocketHandle {
public:
    explicit TLmSocketHandle(int defaultPort = 0);
    ~TLmSocketHandle();
    TLmSocketHandle(const TLmSocketHandle&) = delete;
    TLmSocketHandle& operator=(const TLmSocketHandle&) = delete;

    std::string IP;  // dotted local address; empty binds to all addresses
    int Port = 0;
    std::string RemoteIP;
    int RemotePort = 0;
    // Port range tried from the top when Port is 0 and both bounds are set.
    int ClientPortMin = 0;
    int ClientPortMax = 0;

    // The socket, -1 when none; after a close it still holds the old number.
    int OsHandle() const;
    bool IsOpen() const { return isOpen_.load(std::memory_order_acquire); }

    void OpenNewSocket(int type = SOCK_STREAM, int protocol = 0);
    // Raises ELmCouldNotBindSocket when the address and port are taken.
    void BindToAddress();
    void ListenBinding(int backlog);
    // Accepts the next connection of `listening` into this binding; false
    // when `listening` was closed meanwhile.
    bool AcceptOn(TLmSocketHandle& listening);
    // Raises ELmConnClosedGracefully when the socket is closed already; true
    // also when it was closed during the wait, so the next call reports it.
    bool ReadableWithin(int timeoutMs);
    // The same wait without the closed check: a closed socket counts as ready.
    bool SelectSocket(int timeoutMs);
    // One platform call each: bytes, 0 at the end of the stream, or -1 with
    // the error left for LastSocketError.
    ssize_t Receive(void* memory, std::size_t length, int flags = 0);
    ssize_t Send(const void* memory, std::size_t length, int flags = 0);
    ssize_t SendFile(int fileHandle, std::int64_t offset, std::size_t length);
    void SetSocketOption(int level, int option, int value);
    // A send that makes no progress for this long fails (10035) instead of
    // blocking for ever on a peer that reads nothing.
    void SetSendTimeout(int milliseconds);

    // Ends the sending direction only (the peer sees the end of the stream)
    // while receiving goes on; nothing when the socket is closed.
    void ShutdownSending();
    // Thread-safe; see the class comment.
    void CloseBindingSocket();
    void ResetBinding(bool resetLocal);
    void RefreshLocalAddress();
    void RefreshPeerAddress();
    // Copies the four address fields.
    void Assign(const TLmSocketHandle& source);

    // Runs `call` with the descriptor while counting it as in use, so that a
    // close from another thread leaves the number alone until the call has
    // returned; -1 with errno = errorWhenClosed when the socket is closed.
    // For work on the descriptor that the binding has no operation for.
    template <class Call>
    auto UseHandle(int errorWhenClosed, Call&& call) -> decltype(call(0))
    {
        int handle = -1;
        {
            const std::lock_guard lock(handleLock_);
            if (!IsOpen()) {
                errno = errorWhenClosed;
                return -1;
            }
            ++users_;
            handle = osHandle_;
        }
        struct EndUseGuard {
            TLmSocketHandle& binding;
            ~EndUseGuard()
            {
                const int error = errno;
                binding.EndUse();
                errno = error;
            }
        } guard{*this};
        return call(handle);
    }

private:
    bool BindOnce();
    void EndUse();
    void ReleaseHandleLocked();
    void SendErrorFixup(ssize_t result) const;

    TLmStackUser stackUser_;
    mutable std::mutex handleLock_;
    int osHandle_ = -1;
    bool handleHeld_ = false;  // the descriptor is still to be closed
    int users_ = 0;            // calls running on the descriptor
    std::atomic<bool> isOpen_{false};
};

}  // namespace lumarind
