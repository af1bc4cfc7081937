#include "tcp/TLmPeerThread.h"

#include "tcp/TcpExceptions.h"
#include "tcp/TLmTCPServer.h"
#include "tcp/TLmThreadMgr.h"
#include "tcp/TcpConstants.h"

namespace lumarind {

void TLmPeerThread::SetPeerConnection(std::unique_ptr<TLmTCPServerConnection> connection)
{
    peerConnection_ = std::move(connection);
}

TLmTCPServer* TLmPeerThread::Server() const
{
    return peerConnection_ ? peerConnection_->Server() : nullptr;
}

void TLmPeerThread::PrepareRun()
{
    eventsRaised_ = false;
    try {
        if (!peerConnection_ || peerConnection_->IOHandler() == nullptr)
            throw ELmTCPServerError(std::string());
        peerConnection_->IOHandler()->AcceptedHook();
    } catch (...) {
        MarkTerminated();
        throw;
    }
    // A handler may end the connection in AcceptedHook (a TLS handshake that
    // failed): the server never hears of it, neither now nor at its end.
    eventsRaised_ = peerConnection_->IsConnected();
    if (TLmTCPServer* server = Server(); server && eventsRaised_)
        server->PeerConnected(*this);
    if (!peerConnection_->IsConnected())
        RequestStop();
}

void TLmPeerThread::RunStep()
{
    TLmTCPServer* server = Server();
    if (server == nullptr) {
        RequestStop();
        return;
    }
    TLmTCPServerConnection& connection = *peerConnection_;
    try {
        try {
            if (!server->ExecutePeer(*this))
                throw ELmNoExecuteSpecified();
        } catch (const ELmSocketError& exception) {
            server->DoException(*this, exception);
            if (exception.SocketErrorCode() == kWsaConnAborted || exception.SocketErrorCode() == kWsaConnReset)
                connection.CloseConnection();
        } catch (const ELmClosedSocket& exception) {
            server->DoException(*this, exception);
        } catch (const ELmConnClosedGracefully& exception) {
            server->DoException(*this, exception);
        }
        if (!connection.IsConnected())
            RequestStop();
    } catch (const std::exception& exception) {
        server->DoException(*this, exception);
        throw;
    }
}

void TLmPeerThread::FinishRun()
{
    if (TLmTCPServer* server = Server(); server && eventsRaised_)
        server->PeerDisconnected(*this);
}

void TLmPeerThread::CleanUpRun()
{
    TLmThread::CleanUpRun();
    TLmTCPServer* server = Server();
    if (server == nullptr) {
        peerConnection_.reset();
        return;
    }
    // A thread kept between connections serves the next one on its binding.
    if (HaltMode == TLmHaltMode::Suspend && !Terminated() && server->TakeNextConnection(*this)) {
        StartThread();
        return;
    }
    // Return the thread while it is still listed: the server keeps itself and
    // its thread manager alive until the list is empty, and after leaving it
    // the thread touches nothing of the server's.
    if (TLmThreadMgr* manager = server->ThreadMgr())
        manager->ReturnThread(this);
    const std::unique_ptr<TLmTCPServerConnection> connection = server->RemovePeerThread(*this);
}

}  // namespace lumarind
