#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "tcp/TLmComponent.h"
#include "tcp/TLmListenerThread.h"
#include "tcp/TLmPeerThread.h"
#include "tcp/TLmRFCReply.h"
#include "tcp/TLmServerIOHandler.h"
#include "tcp/TLmSocketHandles.h"
#include "tcp/TLmThreadMgr.h"
#include "tcp/TcpConstants.h"

namespace lumarind {

// Whether bindings set the address-reuse option before binding. On Linux
// rsOSDependent sets it too: see Activate.
enum class TLmReuseSocket { rsOSDependent, rsTrue, rsFalse };

using TLmServerThreadEvent = std::function<void(TLmPeerThread& thread)>;
using TLmServerThreadExceptionEvent = std::function<void(TLmPeerThread& thread, const std::exception& exception)>;
using TLmListenExceptionEvent = std::function<void(TLmListenerThread& thread, const std::exception& exception)>;
using TLmListenStatusEvent = std::function<void(std::string_view text)>;

// Listens on its bindings, one listener thread per binding, and serves every
// accepted connection on a peer thread of its own.
//
// A peer thread that its manager keeps between connections (Suspend mode)
// does not wait to be handed the next one: when its connection ends it waits
// in accept on the same binding, and the listener waits only while no such
// thread does. Under load a connection then goes from the queue straight to
// a thread that is already running, without the listener's wake and
// hand-over. Such threads wait until the bindings close, so switch the server
// off (or Shutdown) before destroying the thread manager that keeps them.
//
// Activation and deactivation come from one thread (the main thread); change
// the settings and events only while the server is inactive. OnConnect,
// OnExecute, OnDisconnect and OnException run on the peer threads,
// OnListenException on a listener thread.
class TLmTCPServer : public TLmComponent {
public:
    TLmTCPServer();
    // Shuts down as a last resort; see Shutdown.
    ~TLmTCPServer() override;

    bool Active() const { return active_; }
    // true: bind every binding (an empty list gets one on DefaultPort and all
    // addresses), listen and start the listeners; on any failure everything
    // is rolled back, the server stays inactive and the exception goes on.
    // false: stop listening, drop every connection and wait up to
    // TerminateWaitTime for the peer threads; ELmTerminateThreadTimeout
    // leaves the server active (but no longer listening).
    virtual void SetActive(bool value);

    // After activation each binding holds the address and port actually bound.
    TLmSocketHandles& Bindings() { return bindings_; }
    int DefaultPort() const { return bindings_.DefaultPort; }
    void SetDefaultPort(int port) { bindings_.DefaultPort = port; }

    int ListenQueue = kDefaultListenQueue;
    int MaxConnections = 0;  // 0 = unlimited
    // The cap in force while active: MaxConnections, lowered to what the
    // descriptor limit read at each activation allows (see
    // EffectiveMaxConnections in tcp/DescriptorLimit.h).
    int EffectiveMaxConnections() const;
    // Written to a connection refused because of the cap.
    TLmRFCReply MaxConnectionReply;
    // Written to every new connection.
    TLmRFCReply Greeting;
    TLmReuseSocket ReuseSocket = TLmReuseSocket::rsOSDependent;
    int TerminateWaitTime = kDefaultTerminateWaitTime;

    // Both are created on first need when not set; a set one is not owned.
    TLmThreadMgr* ThreadMgr() const { return threadMgr_; }
    void SetThreadMgr(TLmThreadMgr* manager);
    TLmServerIOHandler* IOHandler() const { return ioHandler_; }
    void SetIOHandler(TLmServerIOHandler* handler);

    // Makes the (suspended) thread for a connection; a TLmPeerThread by default.
    std::function<TLmThreadPtr()> PeerThreadClass;

    TLmServerThreadEvent OnConnect;
    TLmServerThreadEvent OnExecute;
    TLmServerThreadEvent OnDisconnect;
    TLmServerThreadExceptionEvent OnException;
    TLmListenExceptionEvent OnListenException;
    // Accepting failed for want of descriptors or memory, and the listeners
    // now pause between tries (text says why and that new connections
    // wait); later, at the first connection accepted kAcceptRecoveryTime
    // after the last such failure, text says it works again. Raised once
    // each per episode, on a listener or peer thread; failed accepts of the
    // episode do not reach OnListenException.
    TLmListenStatusEvent OnListenStatus;

    std::size_t PeerThreadCount() const;
    // Peer threads waiting in accept for their next connection.
    std::size_t WaitingPeerCount() const;
    // At most this many wait on one binding; the others park with their
    // thread manager. Two per processor keep every processor supplied, and
    // a few threads taking the connections in turn keep their caches warm:
    // on two processors, 1 KiB answers to 16 clients took a fifth less
    // processor time and half the context switches with 4 waiting threads
    // than with the 17 that waited without a limit.
    static int MaxWaitingPeers();

    // Stops listening and waits, without limit, until every peer thread has
    // ended. The owner calls it before destroying an active server: peer
    // threads call into the server, and no destructor can stop them before
    // its own class's parts are gone.
    virtual void Shutdown();

protected:
    // A binding has been bound and is about to listen: the place for options
    // that the accepted sockets take over from it.
    virtual void BindingReady(TLmSocketHandle&) {}

    // Writes the Greeting, raises OnConnect.
    virtual void PeerConnected(TLmPeerThread& thread);
    virtual void PeerDisconnected(TLmPeerThread& thread);
    // Serves the connection; returns whether it was served. The base raises
    // OnExecute when it is set.
    virtual bool ExecutePeer(TLmPeerThread& thread);

private:
    friend class TLmListenerThread;
    friend class TLmPeerThread;

    void Activate();
    void Deactivate();
    void StopListeners();
    // Drops every connection and waits until no peer thread is left.
    bool StopPeerThreads(std::chrono::milliseconds limit);
    void ReleaseIdleThreadMgr();
    void DoException(TLmPeerThread& thread, const std::exception& exception);
    // Lists the thread and hands it the connection, both under PeerThreads'
    // lock, as TakeNextConnection does; false, with the connection left to
    // the caller, when MaxConnections is reached.
    bool AddPeerThread(TLmPeerThread& thread, std::unique_ptr<TLmTCPServerConnection>& connection);
    // Writes MaxConnectionReply to a connection over the limit and closes it.
    void RefuseConnection(TLmTCPServerConnection& connection);
    // Takes the thread off the list, with its connection.
    std::unique_ptr<TLmTCPServerConnection> RemovePeerThread(TLmPeerThread& thread);
    // From a peer thread whose connection has ended: waits for the next
    // connection on its binding. true: the thread is listed with the new
    // connection. false: it is listed without one and leaves as usual.
    bool TakeNextConnection(TLmPeerThread& thread);
    // From a listener: waits while peer threads wait on its binding.
    void AwaitListenerTurn(const TLmSocketHandle& binding);
    bool ListenerHasTurn(const TLmSocketHandle& binding) const;
    // An accept failed with `code`, one of the resource shortages: true when
    // this starts an episode (and OnListenStatus has told it).
    bool AcceptStalled(int code);
    // A connection was accepted: ends an episode, telling it, once the last
    // shortage is kAcceptRecoveryTime past.
    void AcceptResumed()
    {
        if (acceptStalled_.load(std::memory_order_relaxed))
            EndAcceptStall();
    }
    void EndAcceptStall();
    void ReportListenStatus(std::string_view text);
    // Waits `delay` before a listener tries to accept again; returns at once
    // when the server stops listening.
    void AwaitAcceptRetry(std::chrono::milliseconds delay);
    // These three expect PeerThreads' lock to be held.
    bool PeersGone() const { return PeerThreads.empty() && waitingPeers_.empty(); }
    bool AtMaxConnections() const
    {
        return effectiveMaxConnections_ > 0 && PeerThreads.size() >= static_cast<std::size_t>(effectiveMaxConnections_);
    }
    bool IsListenersTurn(const TLmSocketHandle& binding) const
    {
        return !listening_ || !waitingPeers_.contains(&binding);
    }

    bool active_ = false;
    TLmSocketHandles bindings_;
    TLmThreadMgr* threadMgr_ = nullptr;
    std::unique_ptr<TLmThreadMgr> ownedThreadMgr_;
    TLmServerIOHandler* ioHandler_ = nullptr;
    std::unique_ptr<TLmServerIOHandler> ownedIOHandler_;

    // PeerThreads' lock is a leaf: nothing else of the layer is taken under it.
    mutable std::mutex peerThreadsLock_;
    std::condition_variable peerThreadsChanged_;
    std::vector<TLmPeerThread*> PeerThreads;
    // Under the same lock: whether the bindings take connections, the cap in
    // force, and how many peer threads wait in accept on each binding.
    bool listening_ = false;
    int effectiveMaxConnections_ = 0;
    std::map<const TLmSocketHandle*, int> waitingPeers_;
    std::condition_variable listenerTurn_;
    // Whether accepting is in a resource shortage episode, and when (steady
    // clock) an accept last failed for it.
    std::atomic<bool> acceptStalled_{false};
    std::atomic<std::chrono::steady_clock::rep> lastShortage_{0};

    // Taken first when stopping; listener threads never take it.
    std::mutex listenersLock_;
    std::vector<std::unique_ptr<TLmListenerThread, TLmThreadDeleter>> Listeners;
};

}  // namespace lumarind
