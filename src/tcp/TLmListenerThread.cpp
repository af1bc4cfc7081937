#include "tcp/TLmListenerThread.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "tcp/TcpExceptions.h"
#include "tcp/TLmPeerThread.h"
#include "tcp/TLmTCPServer.h"
#include "tcp/TcpConstants.h"
#include "tcp/TcpTexts.h"

namespace lumarind {

namespace {

// Failures that end by themselves once connections close and free what they
// hold; the pending connection waits meanwhile.
bool IsResourceShortage(int code)
{
    return code == kWsaTooManyOpenFiles || code == kWsaNoBufferSpace;
}

}  // namespace

TLmListenerThread::TLmListenerThread(TLmTCPServer* server, std::shared_ptr<TLmSocketHandle> binding)
    : server_(server), binding_(std::move(binding))
{
}

void TLmListenerThread::RunStep()
{
    if (server_ == nullptr)
        return;
    for (;;) {
        std::unique_ptr<TLmTCPServerConnection> connection;
        TLmPeerThread* peer = nullptr;
        try {
            connection = std::make_unique<TLmTCPServerConnection>(server_, binding_);
            std::unique_ptr<TLmIOHandler> handler = server_->IOHandler()->AcceptConnection(*binding_, this);
            if (!handler) {
                RequestStop();
                return;
            }
            retryDelay_ = 0;
            server_->AcceptResumed();
            TLmThread* thread = server_->ThreadMgr()->AcquireThread();
            peer = dynamic_cast<TLmPeerThread*>(thread);
            if (peer == nullptr) {
                server_->ThreadMgr()->ReturnThread(thread);
                throw ELmTCPServerError(std::string(tcp_texts::kNotAPeerThread));
            }
            connection->SetIOHandler(std::move(handler));
            // The thread gets the connection only when it is admitted; a
            // refused one stays here, so the thread goes back to its manager
            // holding nothing of this server.
            if (!server_->AddPeerThread(*peer, connection)) {
                server_->RefuseConnection(*connection);
                server_->ThreadMgr()->ReturnThread(std::exchange(peer, nullptr));
                continue;
            }
            try {
                peer->StartThread();
            } catch (...) {
                (void)server_->RemovePeerThread(*peer);
                throw;
            }
            return;
        } catch (const std::exception& exception) {
            // The thread goes back empty-handed; a connection not handed
            // over closes with `connection`.
            if (peer != nullptr)
                server_->ThreadMgr()->ReturnThread(peer);
            const auto* socketError = dynamic_cast<const ELmSocketError*>(&exception);
            if (socketError != nullptr && IsResourceShortage(socketError->SocketErrorCode())) {
                PauseAccepting(socketError->SocketErrorCode());
                return;
            }
            if (server_->OnListenException)
                server_->OnListenException(*this, exception);
            return;
        }
    }
}

void TLmListenerThread::PauseAccepting(int code)
{
    if (server_->AcceptStalled(code) || retryDelay_ == 0)
        retryDelay_ = kAcceptRetryDelayFirst;
    else
        retryDelay_ = std::min(2 * retryDelay_, kAcceptRetryDelayLongest);
    server_->AwaitAcceptRetry(std::chrono::milliseconds(retryDelay_));
}

void TLmListenerThread::AwaitTurn() const
{
    if (server_ != nullptr)
        server_->AwaitListenerTurn(*binding_);
}

bool TLmListenerThread::HasTurn() const
{
    return server_ == nullptr || server_->ListenerHasTurn(*binding_);
}

void TLmListenerThread::FinishRun()
{
    binding_->CloseBindingSocket();
}

}  // namespace lumarind
