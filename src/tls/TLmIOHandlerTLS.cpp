/*
 * Serves one accepted connection over TLS on a non-blocking socket. AcceptedHook records the
 * owning thread and makes the socket non-blocking. It then peeks at the first byte and either runs
 * Handshake, answers a plain-HTTP request through RedirectPlainRequest, or closes. Every OpenSSL
 * call goes through Complete, which runs it inside the binding's UseHandle and turns OpenSSL's
 * want-read and want-write answers into polls through AwaitSocket, bounded by a Patience. Sends
 * can be held back in heldBytes_ and joined with the next one. established_, broken_ and owner_
 * decide whether CloseHandler sends close_notify before the socket is closed.
 */
#include "tls/TLmIOHandlerTLS.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "tcp/TLmStack.h"
#include "tcp/TcpExceptions.h"
#include "tls/PlainHttpRedirect.h"
#include "tls/TlsConstants.h"
#include "tls/TlsContext.h"

namespace lumarind {

namespace {

// What SendBytesWithMore holds back at most: one full record.
constexpr std::size_t kHeldBytesLimit = 16384;

// Rounded up: a wait never ends before its deadline.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    // Example: 0.2 ms left becomes 1 ms, and a deadline already passed gives 0, so poll returns at
    // once.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

int ToInt(std::size_t count)
{
    // OpenSSL takes int lengths, so a larger count just makes one call handle less than asked.
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
}

}  // namespace

TLmIOHandlerTLS::TLmIOHandlerTLS(std::shared_ptr<const TlsContext> context, int handshakeTimeoutMs)
    : context_(std::move(context)), handshakeTimeout_(handshakeTimeoutMs)
{
}

// ssl_ goes before the base class closes the socket under it.
TLmIOHandlerTLS::~TLmIOHandlerTLS() = default;

std::string TLmIOHandlerTLS::Protocol() const
{
    return ssl_ ? SSL_get_version(ssl_.get()) : "";
}

// ---- Accepting --------------------------------------------------------------------------------------

void TLmIOHandlerTLS::AcceptedHook()
{
    // Recorded first, since CloseHandler compares it with its own thread to decide whether ssl_
    // may be touched.
    owner_.store(std::this_thread::get_id());
    // OpenSSL writes with write(), which raises SIGPIPE when the peer has gone.
    TLmStack::HoldBackPipeSignalOnThisThread();
    const auto deadline = Clock::now() + std::chrono::milliseconds(handshakeTimeout_);
    TLmSocketHandle* binding = SocketBinding();
    // Any failure here leaves `ready` false, so nothing is read and the handler is closed below.
    const bool ready = binding != nullptr && binding->UseHandle(ENOTSOCK, [this](int socket) {
        timeval timeout{};
        socklen_t length = sizeof timeout;
        if (::getsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, &length) == 0)
            sendTimeout_ = static_cast<int>(timeout.tv_sec * 1000 + timeout.tv_usec / 1000);
        const int flags = ::fcntl(socket, F_GETFL);
        return flags == -1 ? -1 : ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    }) != -1;

    // The first byte tells a TLS client from a plain-HTTP one and from garbage.
    unsigned char first = 0;
    ssize_t peeked = -1;
    while (ready) {
        // MSG_PEEK leaves the byte in the socket for OpenSSL or the redirect to read again.
        peeked = binding->Receive(&first, 1, MSG_PEEK);
        // Only EAGAIN leads to a wait; a time-out, an error or the peer's close ends the loop with
        // peeked not 1, which closes the handler.
        if (peeked != -1 || errno != EAGAIN || AwaitSocket(POLLIN, MillisecondsLeft(deadline)) != 1)
            break;
    }
    // A plain HTTP request begins with an uppercase method letter; any other byte is closed
    // without an answer.
    if (peeked == 1 && first == kTlsHandshakeRecord) {
        if (Handshake(deadline))
            return;
    } else if (peeked == 1 && first >= 'A' && first <= 'Z') {
        RedirectPlainRequest(deadline);
    }
    CloseHandler();
}

bool TLmIOHandlerTLS::Handshake(Clock::time_point deadline)
{
    // A failed SSL_new, SSL_set_fd or handshake returns false, and AcceptedHook then closes the
    // handler.
    ssl_.reset(SSL_new(context_->Handle()));
    if (!ssl_)
        return false;
    // SSL_set_fd runs inside UseHandle, so the descriptor counts as in use while OpenSSL records
    // it.
    if (SocketBinding()->UseHandle(ENOTSOCK, [this](int socket) { return SSL_set_fd(ssl_.get(), socket) == 1 ? 0 : -1; }) ==
        -1)
        return false;
    SSL_set_accept_state(ssl_.get());
    // The whole handshake shares one deadline: each wait for reading or writing is bounded by the
    // time left of it.
    if (Complete([this] { return SSL_do_handshake(ssl_.get()); }, Patience{true, deadline, -1}) <= 0)
        return false;
    established_ = true;
    // kernelSends_ is set only here, after established_, so SendFileBytes' kernel path is reached
    // only after a handshake.
    kernelSends_ = BIO_get_ktls_send(SSL_get_wbio(ssl_.get())) > 0;
    return true;
}

void TLmIOHandlerTLS::RedirectPlainRequest(Clock::time_point deadline)
{
    TLmSocketHandle& binding = *SocketBinding();
    // Raw bytes, each wait bounded by `until`: what arrived, 0 at the end,
    // -1 on an error or when the time is up.
    const auto receive = [&](char* memory, std::size_t count, Clock::time_point until) -> ssize_t {
        for (;;) {
            const ssize_t got = binding.Receive(memory, count, 0);
            if (got != -1 || errno != EAGAIN || AwaitSocket(POLLIN, MillisecondsLeft(until)) != 1)
                return got;
        }
    };
    std::string head;
    char buffer[2048];
    // Each read asks for at most what is left under kRedirectHeadLimit, so the head never grows
    // past it; a head still without its empty line at that size gets no answer.
    while (head.size() < kRedirectHeadLimit && !RequestHeadComplete(head)) {
        const ssize_t got = receive(buffer, std::min(sizeof buffer, kRedirectHeadLimit - head.size()), deadline);
        if (got <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    if (!RequestHeadComplete(head))
        return;
    // The binding's own address and port are what RedirectToHttps falls back on when the request
    // names no usable host.
    const std::optional<std::string> answer = RedirectToHttps(head, binding.IP, binding.Port);
    if (!answer)
        return;
    // Partial sends continue where they stopped; a send of zero bytes, an error other than EAGAIN,
    // or the deadline passing abandons the answer.
    for (std::size_t sent = 0; sent < answer->size();) {
        const ssize_t result = binding.Send(answer->data() + sent, answer->size() - sent);
        if (result > 0)
            sent += static_cast<std::size_t>(result);
        else if (result == 0 || errno != EAGAIN || AwaitSocket(POLLOUT, MillisecondsLeft(deadline)) != 1)
            return;
    }
    // Half-closing marks the answer as complete while the client's remaining bytes can still be
    // read.
    binding.ShutdownSending();
    // What the client still sends (a body) is read and dropped until it
    // closes, so that unread bytes do not turn the close into a reset.
    const auto drainUntil = std::min(deadline, Clock::now() + std::chrono::milliseconds(kRedirectDrainTime));
    // The drain stops at whichever comes first: kRedirectDrainTime, the handshake deadline,
    // kRedirectDrainLimit bytes, the client's close or an error.
    for (std::size_t drained = 0; drained < kRedirectDrainLimit;) {
        const ssize_t got = receive(buffer, sizeof buffer, drainUntil);
        if (got <= 0)
            return;
        drained += static_cast<std::size_t>(got);
    }
}

// ---- The TLS calls ----------------------------------------------------------------------------------

int TLmIOHandlerTLS::AwaitSocket(short events, int timeoutMs)
{
    return SocketBinding()->UseHandle(ESHUTDOWN, [&](int socket) {
        pollfd entry{socket, events, 0};
        // The end time is fixed once, so a poll cut short by a signal resumes with only the time
        // left, not the full timeout.
        const auto until = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            const int ready = ::poll(&entry, 1, timeoutMs < 0 ? -1 : MillisecondsLeft(until));
            // Any returned event counts as ready, hang-ups and errors included, so the call run
            // next reports them itself.
            if (ready != -1 || errno != EINTR)
                return ready > 0 ? 1 : ready;
        }
    });
}

template <class Call>
ssize_t TLmIOHandlerTLS::Complete(Call&& call, const Patience& patience)
{
    TLmSocketHandle& binding = *SocketBinding();
    for (;;) {
        ssize_t result = 0;
        int error = SSL_ERROR_NONE;
        int callErrno = 0;
        const int used = binding.UseHandle(ESHUTDOWN, [&](int) {
            // The queue and errno are cleared right before the call so that SSL_get_error and
            // callErrno describe this call alone.
            ERR_clear_error();
            errno = 0;
            result = call();
            callErrno = errno;
            error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_.get(), static_cast<int>(result));
            return 0;
        });
        // UseHandle refused: the handler was closed and the call never ran.
        if (used == -1)
            return -1;  // closed: errno is ESHUTDOWN
        short events = 0;
        switch (error) {
        case SSL_ERROR_NONE:
            return result;
        // The peer sent close_notify: a clean end of the stream.
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        case SSL_ERROR_WANT_READ:
            events = POLLIN;
            break;
        case SSL_ERROR_WANT_WRITE:
            events = POLLOUT;
            break;
        case SSL_ERROR_SYSCALL:
            ERR_clear_error();
            broken_ = true;
            // SSL_ERROR_SYSCALL with errno 0 is an end of the stream without close_notify; broken_
            // is still set, so no close_notify is sent back.
            if (callErrno == 0)
                return 0;  // the stream ended
            // EPIPE on a socket nobody here closed means the peer reset it.
            errno = callErrno == EPIPE && binding.IsOpen() ? ECONNRESET : callErrno;
            return -1;
        default:
            // A protocol error: the connection cannot go on.
            ERR_clear_error();
            broken_ = true;
            errno = ECONNABORTED;
            return -1;
        }
        if (!patience.wait) {
            errno = EAGAIN;
            return -1;
        }
        // Example: eachWaitMs 5000 with 1200 ms left waits 1200; -1 with no `until` waits without
        // end.
        int waitMs = patience.eachWaitMs;
        if (patience.until) {
            const int left = MillisecondsLeft(*patience.until);
            waitMs = waitMs < 0 ? left : std::min(waitMs, left);
        }
        const int ready = AwaitSocket(events, waitMs);
        // After a time-out errno reads EAGAIN; on a poll error poll's own errno stays; when ready,
        // the loop runs the call again.
        if (ready == 0)
            errno = EAGAIN;
        if (ready != 1)
            return -1;
    }
}

TLmIOHandlerTLS::Patience TLmIOHandlerTLS::SendPatience() const
{
    // No overall deadline: each wait for room lasts up to the socket's send time-out, so a peer
    // that reads nothing ends a send with EAGAIN after that long.
    return Patience{true, std::nullopt, sendTimeout_ > 0 ? sendTimeout_ : -1};
}

// ---- Reading and writing ----------------------------------------------------------------------------

bool TLmIOHandlerTLS::WaitReadable(int timeoutMs)
{
    if (SocketBinding() == nullptr || !SocketBinding()->IsOpen())
        throw ELmConnClosedGracefully();
    if (!established_)
        return true;  // the next receive reports the closed handler
    Patience patience;
    if (timeoutMs >= 0)
        patience.until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    unsigned char next = 0;
    // SSL_peek processes arriving records without taking bytes, so the next read still gets them;
    // with timeoutMs below 0 the wait has no end.
    const ssize_t result = Complete([&] { return SSL_peek(ssl_.get(), &next, 1); }, patience);
    // Only a time-out gives false; data, the end of the stream and errors give true, leaving the
    // next read to report them.
    return result != -1 || errno != EAGAIN;
}

ssize_t TLmIOHandlerTLS::ReceiveBytes(void* memory, std::size_t count)
{
    if (!HandlerConnected() || !established_)
        throw ELmClosedSocket();
    // Waits without end until some bytes arrive, the stream ends, or another thread closes the
    // handler (ESHUTDOWN).
    return Complete([&] { return SSL_read(ssl_.get(), memory, ToInt(count)); }, Patience{});
}

ssize_t TLmIOHandlerTLS::ReceiveAvailable(void* memory, std::size_t count)
{
    if (!HandlerConnected() || !established_)
        throw ELmClosedSocket();
    // Never waits: -1 with EAGAIN when no decrypted bytes are ready.
    return Complete([&] { return SSL_read(ssl_.get(), memory, ToInt(count)); }, Patience{false});
}

ssize_t TLmIOHandlerTLS::Write(const void* memory, std::size_t count)
{
    const auto* bytes = static_cast<const char*>(memory);
    std::size_t sent = 0;
    while (sent < count) {
        const ssize_t result =
            Complete([&] { return SSL_write(ssl_.get(), bytes + sent, ToInt(count - sent)); }, SendPatience());
        // After a partial send the count done so far is returned instead of the error.
        if (result <= 0)
            return sent > 0 ? static_cast<ssize_t>(sent) : result;
        sent += static_cast<std::size_t>(result);
    }
    return static_cast<ssize_t>(sent);
}

ssize_t TLmIOHandlerTLS::SendBytes(const void* memory, std::size_t count)
{
    if (!HandlerConnected() || !established_)
        throw ELmClosedSocket();
    if (heldBytes_.empty())
        return Write(memory, count);
    // The held bytes and these in one go: one record where they fit.
    heldBytes_.append(static_cast<const char*>(memory), count);
    // Clearing after the move leaves heldBytes_ surely empty, since a moved-from string promises
    // no contents.
    const std::string pending = std::move(heldBytes_);
    heldBytes_.clear();
    const ssize_t result = Write(pending.data(), pending.size());
    // The caller sees its own count only when everything went out; a partial send gives -1, as the
    // caller could not tell how many of its own bytes were among those sent.
    return result == static_cast<ssize_t>(pending.size()) ? static_cast<ssize_t>(count) : (result > 0 ? -1 : result);
}

ssize_t TLmIOHandlerTLS::SendBytesWithMore(const void* memory, std::size_t count)
{
    if (!HandlerConnected() || !established_)
        throw ELmClosedSocket();
    // Example: 16000 bytes held and 500 more make 16500, above 16384, so everything goes out now
    // through SendBytes.
    if (heldBytes_.size() + count > kHeldBytesLimit)
        return SendBytes(memory, count);
    heldBytes_.append(static_cast<const char*>(memory), count);
    // Reported as sent, though the bytes leave only with a later SendBytes or SendFileBytes.
    return static_cast<ssize_t>(count);
}

ssize_t TLmIOHandlerTLS::SendFileBytes(int fileHandle, std::int64_t offset, std::size_t count)
{
    if (!kernelSends_)
        return TLmIOHandler::SendFileBytes(fileHandle, offset, count);
    if (!HandlerConnected())
        throw ELmClosedSocket();
    // Held bytes go first so that they reach the peer before the file's.
    if (!heldBytes_.empty()) {
        const std::string pending = std::move(heldBytes_);
        heldBytes_.clear();
        if (Write(pending.data(), pending.size()) != static_cast<ssize_t>(pending.size()))
            return -1;
    }
    return Complete(
        [&] { return SSL_sendfile(ssl_.get(), fileHandle, static_cast<off_t>(offset), count, 0); }, SendPatience());
}

// ---- Closing ----------------------------------------------------------------------------------------

void TLmIOHandlerTLS::CloseHandler()
{
    // Goodbye (close_notify) only from the connection's own thread, whose
    // alone OpenSSL's state is, and not after a failure. Never waited for.
    if (owner_.load() == std::this_thread::get_id() && established_ && !broken_ && IsActive()) {
        // Bytes still held back are dropped unsent.
        heldBytes_.clear();
        SocketBinding()->UseHandle(ESHUTDOWN, [this](int) {
            // The socket does not block, so SSL_shutdown sends what it can and returns without
            // waiting for the peer's reply; its errors are cleared and ignored.
            SSL_shutdown(ssl_.get());
            ERR_clear_error();
            return 0;
        });
    }
    TLmIOHandlerSocket::CloseHandler();
}

}  // namespace lumarind
