#include "tcp/TLmTCPServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tcp/DescriptorLimit.h"
#include "tcp/TcpExceptions.h"
#include "tcp/TLmServerIOHandlerSocket.h"
#include "tcp/TLmThreadMgrDefault.h"
#include "tcp/TcpTexts.h"
#include "base/TextUtil.h"

namespace lumarind {

TLmTCPServer::TLmTCPServer()
    : PeerThreadClass([] { return TLmThreadPtr(MakeThread<TLmPeerThread>()); })
{
}

TLmTCPServer::~TLmTCPServer()
{
    TLmTCPServer::Shutdown();
}

void TLmTCPServer::Shutdown()
{
    if (active_) {
        StopListeners();
        StopPeerThreads(std::chrono::milliseconds::max());
        active_ = false;
    }
}

void TLmTCPServer::SetActive(bool value)
{
    if (value == active_)
        return;
    if (value)
        Activate();
    else
        Deactivate();
}

void TLmTCPServer::SetThreadMgr(TLmThreadMgr* manager)
{
    if (manager == threadMgr_)
        return;
    threadMgr_ = manager;
    ownedThreadMgr_.reset();
}

void TLmTCPServer::SetIOHandler(TLmServerIOHandler* handler)
{
    if (handler == ioHandler_)
        return;
    ioHandler_ = handler;
    ownedIOHandler_.reset();
}

// ---- Activation and deactivation -----------------------------------------------------------------

void TLmTCPServer::Activate()
{
    if (bindings_.Count() == 0)
        bindings_.Add();
    if (threadMgr_ == nullptr) {
        ownedThreadMgr_ = std::make_unique<TLmThreadMgrDefault>();
        threadMgr_ = ownedThreadMgr_.get();
    }
    threadMgr_->ThreadType = PeerThreadClass;
    if (ioHandler_ == nullptr) {
        ownedIOHandler_ = std::make_unique<TLmServerIOHandlerSocket>();
        ioHandler_ = ownedIOHandler_.get();
    }
    ioHandler_->Init();

    std::size_t opened = 0;
    try {
        for (; opened < bindings_.Count(); ++opened) {
            TLmSocketHandle& binding = bindings_[opened];
            binding.OpenNewSocket(SOCK_STREAM, 0);
            // Linux, unlike Windows, refuses to bind a port while connections
            // closed on it linger in TIME_WAIT; the address-reuse option lifts
            // just that (a port somebody listens on stays refused), so the
            // OS-dependent choice here is to set it. For port 0 it is set only
            // once the system has picked a free port: set before, it would let
            // the system pick one that other sockets still hold, which
            // listening then refuses; set after, the connections accepted on
            // the port let a later activation bind it again.
            const bool reuse = ReuseSocket != TLmReuseSocket::rsFalse;
            const bool pickedBySystem = binding.Port == 0;
            if (reuse && !pickedBySystem)
                binding.SetSocketOption(SOL_SOCKET, SO_REUSEADDR, 1);
            binding.BindToAddress();
            if (reuse && pickedBySystem)
                binding.SetSocketOption(SOL_SOCKET, SO_REUSEADDR, 1);
            BindingReady(binding);
        }
        const std::lock_guard lock(listenersLock_);
        {
            const std::lock_guard peersLock(peerThreadsLock_);
            listening_ = true;
            effectiveMaxConnections_ = lumarind::EffectiveMaxConnections(MaxConnections, OpenFilesLimit());
        }
        acceptStalled_ = false;
        for (std::size_t i = 0; i < bindings_.Count(); ++i) {
            bindings_[i].ListenBinding(ListenQueue);
            Listeners.push_back(MakeThread<TLmListenerThread>(this, bindings_.Item(i)));
            Listeners.back()->StartThread();
        }
    } catch (...) {
        // Leave nothing behind: no listener, no open socket, the port free.
        // (A failed listen is rolled back too, so that an inactive server
        // never keeps a thread running.)
        active_ = true;
        try {
            Deactivate();
        } catch (...) {
            // Only a peer thread accepted meanwhile can delay this; it ends on its own.
        }
        for (std::size_t i = std::min(opened + 1, bindings_.Count()); i-- > 0;)
            bindings_[i].CloseBindingSocket();
        throw;
    }
    active_ = true;
}

void TLmTCPServer::Deactivate()
{
    StopListeners();
    bool stopped = false;
    try {
        const int checks = TerminateWaitTime / kTerminateWaitCheckInterval;
        stopped = StopPeerThreads(std::chrono::milliseconds(checks * kTerminateWaitCheckInterval));
    } catch (...) {
        ReleaseIdleThreadMgr();
        throw;
    }
    ReleaseIdleThreadMgr();
    if (!stopped)
        throw ELmTerminateThreadTimeout();
    active_ = false;
}

void TLmTCPServer::StopListeners()
{
    const std::lock_guard lock(listenersLock_);
    {
        // From here no thread takes a new connection.
        const std::lock_guard peersLock(peerThreadsLock_);
        listening_ = false;
    }
    listenerTurn_.notify_all();
    for (auto& listener : Listeners) {
        listener->MarkTerminated();
        // Wakes a wait or accept in progress; the listener then ends.
        listener->Binding().CloseBindingSocket();
        listener->WaitFor();
    }
    Listeners.clear();
}

bool TLmTCPServer::StopPeerThreads(std::chrono::milliseconds limit)
{
    std::unique_lock lock(peerThreadsLock_);
    for (TLmPeerThread* thread : PeerThreads) {
        if (TLmTCPServerConnection* connection = thread->PeerConnection())
            connection->DropSocket();
    }
    // Threads waiting in accept have been woken by the closed bindings.
    const auto empty = [this] { return PeersGone(); };
    if (limit == std::chrono::milliseconds::max()) {
        peerThreadsChanged_.wait(lock, empty);
        return true;
    }
    // The list is looked at even when the limit allows no wait at all.
    return peerThreadsChanged_.wait_for(lock, limit, empty);
}

void TLmTCPServer::ReleaseIdleThreadMgr()
{
    if (!ownedThreadMgr_)
        return;
    {
        const std::lock_guard lock(peerThreadsLock_);
        if (!PeersGone())
            return;
    }
    threadMgr_ = nullptr;
    ownedThreadMgr_.reset();
}

// ---- Peer threads ----------------------------------------------------------------------------------------

std::size_t TLmTCPServer::PeerThreadCount() const
{
    const std::lock_guard lock(peerThreadsLock_);
    return PeerThreads.size();
}

int TLmTCPServer::MaxWaitingPeers()
{
    static const int count = static_cast<int>(std::max(2u, 2 * std::thread::hardware_concurrency()));
    return count;
}

int TLmTCPServer::EffectiveMaxConnections() const
{
    const std::lock_guard lock(peerThreadsLock_);
    return effectiveMaxConnections_;
}

std::size_t TLmTCPServer::WaitingPeerCount() const
{
    const std::lock_guard lock(peerThreadsLock_);
    std::size_t count = 0;
    for (const auto& [binding, waiting] : waitingPeers_)
        count += static_cast<std::size_t>(waiting);
    return count;
}

bool TLmTCPServer::AddPeerThread(TLmPeerThread& thread, std::unique_ptr<TLmTCPServerConnection>& connection)
{
    const std::lock_guard lock(peerThreadsLock_);
    if (AtMaxConnections())
        return false;
    thread.peerConnection_ = std::move(connection);
    PeerThreads.push_back(&thread);
    return true;
}

std::unique_ptr<TLmTCPServerConnection> TLmTCPServer::RemovePeerThread(TLmPeerThread& thread)
{
    const std::lock_guard lock(peerThreadsLock_);
    std::erase(PeerThreads, &thread);
    peerThreadsChanged_.notify_all();
    return std::move(thread.peerConnection_);
}

bool TLmTCPServer::TakeNextConnection(TLmPeerThread& thread)
{
    const std::shared_ptr<TLmSocketHandle> binding =
        thread.peerConnection_ ? thread.peerConnection_->Binding() : nullptr;
    if (!binding || ioHandler_ == nullptr)
        return false;
    std::unique_ptr<TLmTCPServerConnection> ended;
    {
        const std::lock_guard lock(peerThreadsLock_);
        const auto waiting = waitingPeers_.find(binding.get());
        if (!listening_ || (waiting != waitingPeers_.end() && waiting->second >= MaxWaitingPeers()))
            return false;
        std::erase(PeerThreads, &thread);
        ended = std::move(thread.peerConnection_);
        ++waitingPeers_[binding.get()];
        peerThreadsChanged_.notify_all();
    }
    ended.reset();
    for (;;) {
        std::unique_ptr<TLmTCPServerConnection> connection;
        try {
            // Blocks; closing the binding wakes it. Only one waiting thread
            // wakes per connection.
            if (std::unique_ptr<TLmIOHandler> handler = ioHandler_->AcceptConnection(*binding, nullptr)) {
                connection = std::make_unique<TLmTCPServerConnection>(this, binding);
                connection->SetIOHandler(std::move(handler));
            }
        } catch (const std::exception&) {
            // The listener meets the same failure and reports it.
        }
        if (connection)
            AcceptResumed();
        bool refused = false;
        {
            const std::lock_guard lock(peerThreadsLock_);
            if (--waitingPeers_[binding.get()] == 0) {
                waitingPeers_.erase(binding.get());
                listenerTurn_.notify_all();
            }
            if (connection && listening_ && !AtMaxConnections()) {
                thread.peerConnection_ = std::move(connection);
                PeerThreads.push_back(&thread);
                return true;
            }
            refused = connection && listening_;
            if (refused) {
                ++waitingPeers_[binding.get()];
            } else {
                PeerThreads.push_back(&thread);
                peerThreadsChanged_.notify_all();
            }
        }
        if (!refused)
            return false;  // a connection accepted during the switch-off closes unanswered
        try {
            RefuseConnection(*connection);
        } catch (const std::exception&) {
            // The refused client has gone already.
        }
    }
}

void TLmTCPServer::AwaitListenerTurn(const TLmSocketHandle& binding)
{
    std::unique_lock lock(peerThreadsLock_);
    listenerTurn_.wait(lock, [&] { return IsListenersTurn(binding); });
}

bool TLmTCPServer::ListenerHasTurn(const TLmSocketHandle& binding) const
{
    const std::lock_guard lock(peerThreadsLock_);
    return IsListenersTurn(binding);
}

bool TLmTCPServer::AcceptStalled(int code)
{
    lastShortage_ = std::chrono::steady_clock::now().time_since_epoch().count();
    if (acceptStalled_.exchange(true))
        return false;
    ReportListenStatus(Format(tcp_texts::kAcceptPaused, {TLmStack::SocketErrorTableText(code)}));
    return true;
}

void TLmTCPServer::EndAcceptStall()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point last{Clock::duration(lastShortage_.load())};
    if (Clock::now() - last < std::chrono::milliseconds(kAcceptRecoveryTime))
        return;
    if (acceptStalled_.exchange(false))
        ReportListenStatus(tcp_texts::kAcceptResumed);
}

void TLmTCPServer::ReportListenStatus(std::string_view text)
{
    if (OnListenStatus)
        OnListenStatus(text);
}

void TLmTCPServer::AwaitAcceptRetry(std::chrono::milliseconds delay)
{
    std::unique_lock lock(peerThreadsLock_);
    listenerTurn_.wait_for(lock, delay, [this] { return !listening_; });
}

void TLmTCPServer::RefuseConnection(TLmTCPServerConnection& connection)
{
    // No protocol code runs for a refused connection.
    connection.WriteText(MaxConnectionReply.FormattedReply());
    connection.CloseConnection();
}

void TLmTCPServer::PeerConnected(TLmPeerThread& thread)
{
    thread.PeerConnection()->WriteText(Greeting.FormattedReply());
    if (OnConnect)
        OnConnect(thread);
}

void TLmTCPServer::PeerDisconnected(TLmPeerThread& thread)
{
    if (OnDisconnect)
        OnDisconnect(thread);
}

bool TLmTCPServer::ExecutePeer(TLmPeerThread& thread)
{
    if (!OnExecute)
        return false;
    OnExecute(thread);
    return true;
}

void TLmTCPServer::DoException(TLmPeerThread& thread, const std::exception& exception)
{
    if (OnException)
        OnException(thread, exception);
}

}  // namespace lumarind
