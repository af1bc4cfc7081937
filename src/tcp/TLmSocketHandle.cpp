#include "tcp/TLmSocketHandle.h"

#include <netinet/in.h>

#include "tcp/TcpExceptions.h"
#include "tcp/TcpConstants.h"
#include "tcp/TcpTexts.h"
#include "base/TextUtil.h"

namespace lumarind {

TLmSocketHandle::TLmSocketHandle(int defaultPort) : Port(defaultPort) {}

TLmSocketHandle::~TLmSocketHandle()
{
    CloseBindingSocket();
    const std::lock_guard lock(handleLock_);
    ReleaseHandleLocked();
}

int TLmSocketHandle::OsHandle() const
{
    const std::lock_guard lock(handleLock_);
    return osHandle_;
}

void TLmSocketHandle::OpenNewSocket(int type, int protocol)
{
    CloseBindingSocket();
    const int socket = stackUser_.Stack().AllocateStreamSocket(type, protocol);
    const std::lock_guard lock(handleLock_);
    ReleaseHandleLocked();
    osHandle_ = socket;
    handleHeld_ = true;
    isOpen_.store(true, std::memory_order_release);
}

void TLmSocketHandle::BindToAddress()
{
    if (Port != 0 || ClientPortMin == 0 || ClientPortMax == 0) {
        if (!BindOnce())
            throw ELmCouldNotBindSocket();
        return;
    }
    if (ClientPortMax < ClientPortMin)
        throw ELmInvalidPortRange(Format(tcp_texts::kInvalidPortRange, {ClientPortMin, ClientPortMax}));
    for (int port = ClientPortMax; port >= ClientPortMin; --port) {
        Port = port;
        if (BindOnce())
            return;
    }
    Port = 0;
    throw ELmCanNotBindPortInRange(Format(tcp_texts::kCanNotBindPortInRange, {ClientPortMin, ClientPortMax}));
}

bool TLmSocketHandle::BindOnce()
{
    const TLmStack& stack = stackUser_.Stack();
    const int result = UseHandle(ENOTSOCK, [&](int handle) { return stack.BindSocket(handle, AF_INET, IP, Port); });
    if (TLmStack::CheckSocketResult(result, {kWsaAddressInUse}))
        return false;
    RefreshLocalAddress();
    return true;
}

void TLmSocketHandle::ListenBinding(int backlog)
{
    const TLmStack& stack = stackUser_.Stack();
    TLmStack::CheckSocketResult(UseHandle(ENOTSOCK, [&](int handle) { return stack.ListenSocket(handle, backlog); }));
}

bool TLmSocketHandle::AcceptOn(TLmSocketHandle& listening)
{
    ResetBinding(true);
    const TLmStack& stack = stackUser_.Stack();
    std::string peerIP;
    int peerPort = 0;
    int socket = listening.UseHandle(
        ENOTSOCK, [&](int handle) { return stack.AcceptSocket(handle, peerIP, peerPort); });
    // Shutting a listening socket down fails a blocked accept with EINVAL;
    // report that as what it is, a socket closed under the call.
    if (socket == -1 && !listening.IsOpen())
        errno = ENOTSOCK;
    if (TLmStack::CheckSocketResult(socket, {kWsaInterrupted, kWsaNotSocket}))
        return false;
    {
        const std::lock_guard lock(handleLock_);
        osHandle_ = socket;
        handleHeld_ = true;
        isOpen_.store(true, std::memory_order_release);
    }
    RemoteIP = std::move(peerIP);
    RemotePort = peerPort;
    RefreshLocalAddress();
    return true;
}

bool TLmSocketHandle::ReadableWithin(int timeoutMs)
{
    if (!IsOpen())
        throw ELmConnClosedGracefully();
    return SelectSocket(timeoutMs);
}

bool TLmSocketHandle::SelectSocket(int timeoutMs)
{
    const TLmStack& stack = stackUser_.Stack();
    const int result = UseHandle(ENOTSOCK, [&](int handle) { return stack.WaitReadable(handle, timeoutMs); });
    if (result == -1 && !IsOpen())
        return true;
    TLmStack::CheckSocketResult(result);
    return result == 1;
}

ssize_t TLmSocketHandle::Receive(void* memory, std::size_t length, int flags)
{
    const TLmStack& stack = stackUser_.Stack();
    return UseHandle(ESHUTDOWN, [&](int handle) { return stack.RecvSocket(handle, memory, flags, length); });
}

ssize_t TLmSocketHandle::Send(const void* memory, std::size_t length, int flags)
{
    const TLmStack& stack = stackUser_.Stack();
    const ssize_t result =
        UseHandle(ESHUTDOWN, [&](int handle) { return stack.SendSocket(handle, memory, flags, length); });
    SendErrorFixup(result);
    return result;
}

ssize_t TLmSocketHandle::SendFile(int fileHandle, std::int64_t offset, std::size_t length)
{
    const TLmStack& stack = stackUser_.Stack();
    const ssize_t result = UseHandle(
        ESHUTDOWN, [&](int handle) { return stack.SendFileSocket(handle, fileHandle, offset, length); });
    SendErrorFixup(result);
    return result;
}

void TLmSocketHandle::SendErrorFixup(ssize_t result) const
{
    // EPIPE on a socket nobody here closed means the peer reset it.
    if (result == -1 && errno == EPIPE && IsOpen())
        errno = ECONNRESET;
}

void TLmSocketHandle::SetSocketOption(int level, int option, int value)
{
    const TLmStack& stack = stackUser_.Stack();
    TLmStack::CheckSocketResult(
        UseHandle(ENOTSOCK, [&](int handle) { return stack.SetSocketOption(handle, level, option, value); }));
}

void TLmSocketHandle::SetSendTimeout(int milliseconds)
{
    const TLmStack& stack = stackUser_.Stack();
    TLmStack::CheckSocketResult(
        UseHandle(ENOTSOCK, [&](int handle) { return stack.SetSendTimeout(handle, milliseconds); }));
}

void TLmSocketHandle::ShutdownSending()
{
    const TLmStack& stack = stackUser_.Stack();
    UseHandle(ENOTSOCK, [&](int handle) { return stack.ShutdownSocket(handle, SHUT_WR); });
}

void TLmSocketHandle::CloseBindingSocket()
{
    const std::lock_guard lock(handleLock_);
    if (!IsOpen())
        return;
    isOpen_.store(false, std::memory_order_release);
    // Both directions: that wakes a blocked poll, accept or receive at once.
    stackUser_.Stack().ShutdownSocket(osHandle_, SHUT_RDWR);
    if (users_ == 0)
        ReleaseHandleLocked();
}

void TLmSocketHandle::ResetBinding(bool resetLocal)
{
    {
        const std::lock_guard lock(handleLock_);
        isOpen_.store(false, std::memory_order_release);
        ReleaseHandleLocked();
        osHandle_ = -1;
    }
    if (resetLocal) {
        IP.clear();
        Port = 0;
    }
    RemoteIP.clear();
    RemotePort = 0;
}

void TLmSocketHandle::RefreshLocalAddress()
{
    const TLmStack& stack = stackUser_.Stack();
    TLmStack::CheckSocketResult(UseHandle(ENOTSOCK, [&](int handle) {
        stack.LocalAddressOf(handle, IP, Port);
        return 0;
    }));
}

void TLmSocketHandle::RefreshPeerAddress()
{
    const TLmStack& stack = stackUser_.Stack();
    TLmStack::CheckSocketResult(UseHandle(ENOTSOCK, [&](int handle) {
        stack.PeerAddressOf(handle, RemoteIP, RemotePort);
        return 0;
    }));
}

void TLmSocketHandle::Assign(const TLmSocketHandle& source)
{
    IP = source.IP;
    Port = source.Port;
    RemoteIP = source.RemoteIP;
    RemotePort = source.RemotePort;
}

void TLmSocketHandle::EndUse()
{
    const std::lock_guard lock(handleLock_);
    if (--users_ == 0 && !IsOpen())
        ReleaseHandleLocked();
}

void TLmSocketHandle::ReleaseHandleLocked()
{
    if (handleHeld_ && users_ == 0) {
        stackUser_.Stack().CloseSocketHandle(osHandle_);
        handleHeld_ = false;
    }
}

}  // namespace lumarind
