#pragma once

#include <cstdint>
#include <memory>

#include "tcp/TLmIOHandler.h"
#include "tcp/TLmSocketHandle.h"

namespace lumarind {

// Socket I/O handler: one owned binding, one platform call per operation.
class TLmIOHandlerSocket : public TLmIOHandler {
public:
    ~TLmIOHandlerSocket() override;

    TLmSocketHandle* SocketBinding() const { return binding_.get(); }
    // Only for outgoing connections, which this system does not make.
    bool UseNagle = true;

    // Creates the binding on first use, else resets it (closed, no addresses).
    void OpenHandler() override;
    void CloseHandler() override;
    bool HandlerConnected() const override;
    bool WaitReadable(int timeoutMs) override;
    // Both raise ELmClosedSocket when the handler is not connected.
    ssize_t ReceiveBytes(void* memory, std::size_t count) override;
    ssize_t ReceiveAvailable(void* memory, std::size_t count) override;
    ssize_t SendBytes(const void* memory, std::size_t count) override;
    ssize_t SendBytesWithMore(const void* memory, std::size_t count) override;
    // Sends file bytes without copying them through user space; same results.
    ssize_t SendFileBytes(int fileHandle, std::int64_t offset, std::size_t count) override;
    // Without effect on a socket that has gone.
    void HoldPartialSegments(bool hold) noexcept override;

private:
    void CheckConnected() const;

    std::unique_ptr<TLmSocketHandle> binding_;
};

}  // namespace lumarind
