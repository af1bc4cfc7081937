#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tcp/TLmIOHandlerSocket.h"
#include "tls/OpenSslHandles.h"

namespace lumarind {

class TlsContext;

// A socket handler that speaks TLS, for a server's accepted connection. The
// handshake happens in AcceptedHook, on the connection's own thread, within
// a deadline for the whole of it; a first byte that opens no TLS handshake
// is a plain-HTTP request (answered with a redirect to https://) or garbage
// (closed at once). Either way, and when the handshake fails, the handler is
// closed when AcceptedHook returns.
//
// The socket does not block; every wait is a poll on it, so CloseHandler from
// another thread (which shuts the socket down) ends any wait at once, as on a
// plain socket. Each call of OpenSSL runs while the binding counts the
// descriptor as in use, so that its number is never closed under OpenSSL.
// Only the connection's thread uses the TLS state; on that thread
// CloseHandler first says goodbye (close_notify).
class TLmIOHandlerTLS : public TLmIOHandlerSocket {
public:
    TLmIOHandlerTLS(std::shared_ptr<const TlsContext> context, int handshakeTimeoutMs);
    ~TLmIOHandlerTLS() override;

    void AcceptedHook() override;
    void CloseHandler() override;
    // True once decrypted bytes wait (what OpenSSL holds counts), or the end
    // of the stream or an error does; records still incomplete do not.
    bool WaitReadable(int timeoutMs) override;
    ssize_t ReceiveBytes(void* memory, std::size_t count) override;
    ssize_t ReceiveAvailable(void* memory, std::size_t count) override;
    // Sends all of it, each wait for room as long as the socket's send
    // time-out (none when it has none); EAGAIN when one runs out.
    ssize_t SendBytes(const void* memory, std::size_t count) override;
    // Held back (up to a record) to travel in one record with what follows.
    ssize_t SendBytesWithMore(const void* memory, std::size_t count) override;
    // With kernel TLS, the kernel encrypts the file on its way (sendfile);
    // else large blocks through OpenSSL.
    ssize_t SendFileBytes(int fileHandle, std::int64_t offset, std::size_t count) override;

    // After a handshake: the protocol agreed ("TLSv1.3"), and whether the
    // kernel encrypts what is sent.
    bool Established() const { return established_; }
    std::string Protocol() const;
    bool KernelSends() const { return kernelSends_; }

private:
    using Clock = std::chrono::steady_clock;
    // How long one call may wait for the socket: `wait` false never waits;
    // else until `until` (none: without end), each single wait at most
    // eachWaitMs (-1: without end).
    struct Patience {
        bool wait = true;
        std::optional<Clock::time_point> until{};
        int eachWaitMs = -1;
    };

    bool Handshake(Clock::time_point deadline);
    void RedirectPlainRequest(Clock::time_point deadline);
    // Runs one OpenSSL call until it completes, waiting for the socket as it
    // asks: its result (> 0), 0 at the peer's end, or -1 with errno (EAGAIN
    // when patience ran out, ESHUTDOWN once the handler is closed).
    template <class Call>
    ssize_t Complete(Call&& call, const Patience& patience);
    // poll for `events` up to timeoutMs (-1 without end): 1 ready (or the
    // socket closed meanwhile), 0 on time-out, -1 on error.
    int AwaitSocket(short events, int timeoutMs);
    ssize_t Write(const void* memory, std::size_t count);
    Patience SendPatience() const;

    std::shared_ptr<const TlsContext> context_;
    int handshakeTimeout_;
    SslPtr ssl_;
    bool established_ = false;
    bool kernelSends_ = false;
    bool broken_ = false;  // a failed call: OpenSSL must not be asked to say goodbye
    int sendTimeout_ = 0;   // the socket's send time-out, ms; 0 = none
    std::string heldBytes_;  // from SendBytesWithMore, for the next send
    // The thread that did the handshake, the only one that may use ssl_.
    std::atomic<std::thread::id> owner_{};
};

}  // namespace lumarind
