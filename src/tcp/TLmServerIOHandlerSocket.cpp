#include "tcp/TLmServerIOHandlerSocket.h"

#include "tcp/TLmListenerThread.h"
#include "tcp/TcpConstants.h"

namespace lumarind {

std::unique_ptr<TLmIOHandler> TLmServerIOHandlerSocket::AcceptConnection(TLmSocketHandle& listening,
                                                                         TLmListenerThread* listener)
{
    std::unique_ptr<TLmIOHandlerSocket> handler = NewHandler();
    handler->OpenHandler();
    if (listener != nullptr) {
        for (;;) {
            if (listener->IsHalted())
                return nullptr;
            // Peer threads waiting in accept take the connections first.
            listener->AwaitTurn();
            if (listening.SelectSocket(kListenerPollInterval) && listener->HasTurn())
                break;
        }
    }
    if (!handler->SocketBinding()->AcceptOn(listening))
        return nullptr;
    return handler;
}

std::unique_ptr<TLmIOHandlerSocket> TLmServerIOHandlerSocket::NewHandler()
{
    return std::make_unique<TLmIOHandlerSocket>();
}

}  // namespace lumarind
