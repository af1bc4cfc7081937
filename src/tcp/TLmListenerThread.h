#pragma once

#include <memory>

#include "tcp/TLmSocketHandle.h"
#include "tcp/TLmThread.h"

namespace lumarind {

class TLmTCPServer;

// Accepts the connections of one binding and gives each a peer thread.
class TLmListenerThread : public TLmThread {
public:
    TLmListenerThread(TLmTCPServer* server, std::shared_ptr<TLmSocketHandle> binding);

    TLmTCPServer* Server() const { return server_; }
    TLmSocketHandle& Binding() const { return *binding_; }

    // Connections on the binding are the listener's to accept while no peer
    // thread waits in accept on it (see TLmTCPServer). AwaitTurn returns at
    // once without a server and when the server stops listening.
    void AwaitTurn() const;
    bool HasTurn() const;

protected:
    // Accepts at most one connection; exceptions go to OnListenException,
    // except a shortage of descriptors or memory, after which it pauses.
    void RunStep() override;
    void FinishRun() override;

private:
    // An accept failed with a resource shortage: tells the server, and waits
    // before the next try, longer each time the shortage lasts.
    void PauseAccepting(int code);

    // Pause before the next try while a shortage lasts; 0 otherwise.
    int retryDelay_ = 0;
    TLmTCPServer* const server_;
    const std::shared_ptr<TLmSocketHandle> binding_;
};

}  // namespace lumarind
