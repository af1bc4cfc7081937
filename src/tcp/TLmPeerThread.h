#pragma once

#include <memory>

#include "tcp/TLmTCPServerConnection.h"
#include "tcp/TLmThread.h"

namespace lumarind {

class TLmTCPServer;

// The thread of one connection: lets its I/O handler finish accepting it
// (AcceptedHook), raises OnConnect, runs the server's ExecutePeer until the
// connection closes, raises OnDisconnect, then leaves the server and
// destroys itself with its connection.
class TLmPeerThread : public TLmThread {
public:
    TLmTCPServerConnection* PeerConnection() const { return peerConnection_.get(); }
    void SetPeerConnection(std::unique_ptr<TLmTCPServerConnection> connection);

protected:
    void PrepareRun() override;
    void RunStep() override;
    void FinishRun() override;
    void CleanUpRun() override;

private:
    friend class TLmTCPServer;

    TLmTCPServer* Server() const;

    std::unique_ptr<TLmTCPServerConnection> peerConnection_;
    // Whether the server heard of this run's connection (OnConnect).
    bool eventsRaised_ = false;
};

}  // namespace lumarind
