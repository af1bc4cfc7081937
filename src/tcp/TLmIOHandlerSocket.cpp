#include "tcp/TLmIOHandlerSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <exception>

#include "tcp/TcpExceptions.h"

namespace lumarind {

TLmIOHandlerSocket::~TLmIOHandlerSocket()
{
    CloseHandler();
}

void TLmIOHandlerSocket::OpenHandler()
{
    TLmIOHandler::OpenHandler();
    if (binding_)
        binding_->ResetBinding(true);
    else
        binding_ = std::make_unique<TLmSocketHandle>();
}

void TLmIOHandlerSocket::CloseHandler()
{
    TLmIOHandler::CloseHandler();
    if (binding_)
        binding_->CloseBindingSocket();
}

bool TLmIOHandlerSocket::HandlerConnected() const
{
    return binding_ && binding_->IsOpen();
}

bool TLmIOHandlerSocket::WaitReadable(int timeoutMs)
{
    if (!binding_)
        throw ELmConnClosedGracefully();
    return binding_->ReadableWithin(timeoutMs);
}

ssize_t TLmIOHandlerSocket::ReceiveBytes(void* memory, std::size_t count)
{
    CheckConnected();
    return binding_->Receive(memory, count);
}

ssize_t TLmIOHandlerSocket::ReceiveAvailable(void* memory, std::size_t count)
{
    CheckConnected();
    return binding_->Receive(memory, count, MSG_DONTWAIT);
}

ssize_t TLmIOHandlerSocket::SendBytes(const void* memory, std::size_t count)
{
    CheckConnected();
    return binding_->Send(memory, count);
}

ssize_t TLmIOHandlerSocket::SendBytesWithMore(const void* memory, std::size_t count)
{
    CheckConnected();
    return binding_->Send(memory, count, MSG_MORE);
}

void TLmIOHandlerSocket::HoldPartialSegments(bool hold) noexcept
{
    try {
        if (binding_)
            binding_->SetSocketOption(IPPROTO_TCP, TCP_CORK, hold ? 1 : 0);
    } catch (const std::exception&) {
        // A closed socket holds nothing back; the send itself reports it.
    }
}

ssize_t TLmIOHandlerSocket::SendFileBytes(int fileHandle, std::int64_t offset, std::size_t count)
{
    CheckConnected();
    return binding_->SendFile(fileHandle, offset, count);
}

void TLmIOHandlerSocket::CheckConnected() const
{
    if (!HandlerConnected())
        throw ELmClosedSocket();
}

}  // namespace lumarind
