#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "RawClient.h"
#include "TcpTestUtil.h"
#include "tcp/TcpExceptions.h"
#include "tcp/TLmIOHandlerSocket.h"
#include "tcp/TLmServerIOHandlerSocket.h"
#include "tcp/TLmTCPServer.h"

namespace lumarind::test {
namespace {

class ServerTest : public ::testing::Test {
protected:
    // liveBefore_ is declared before server, so its count is taken before the server exists.
    ServerTest() : liveBefore_(TLmThread::LiveCount()), server(std::make_unique<TLmTCPServer>())
    {
        server->Bindings().Add().IP = "127.0.0.1";
        server->OnConnect = [this](TLmPeerThread& thread) { Record("connect", thread); };
        server->OnDisconnect = [this](TLmPeerThread& thread) { Record("disconnect", thread); };
        server->OnException = [this](TLmPeerThread& thread, const std::exception& exception) {
            Record(std::string("exception: ") + exception.what(), thread);
        };
    }

    ~ServerTest() override
    {
        // The server is reset here, before waiting; its member would otherwise be destroyed only
        // after this body runs, and the wait could never succeed.
        server.reset();
        // Every thread has ended and every thread object is gone.
        EXPECT_TRUE(WaitUntil([this] { return TLmThread::LiveCount() == liveBefore_; }));
    }

    int Port() const { return server->Bindings()[0].Port; }

    // Events must run on the thread they are raised for.
    void Record(const std::string& entry, TLmPeerThread& thread)
    {
        // An entry raised off the peer's thread gets a suffix, so any test comparing the exact log
        // fails on it.
        log.Add(thread.IsCurrentThread() ? entry : entry + " (on a foreign thread)");
    }

    // OnExecute: answer one line, then close.
    void Echo()
    {
        server->OnExecute = [](TLmPeerThread& thread) {
            TLmTCPConnection& connection = *thread.PeerConnection();
            // Reads one line and answers "echo " plus that line with CRLF; closing afterwards lets
            // the client's ReadAll end.
            connection.WriteLine("echo " + connection.ReadLine());
            connection.CloseConnection();
        };
    }

    // OnExecute: wait for a line that never comes.
    void WaitForever()
    {
        // The read returns only when the peer sends or the connection is dropped, so peer threads
        // stay alive until the test ends them.
        server->OnExecute = [](TLmPeerThread& thread) { thread.PeerConnection()->ReadLine(); };
    }

    const int liveBefore_;
    EventLog log;
    std::unique_ptr<TLmServerIOHandler> ioHandler;  // outlives the server
    std::unique_ptr<TLmTCPServer> server;
};

TEST_F(ServerTest, ServesEachConnectionOnAThreadOfItsOwn)
{
    std::string remote;
    server->OnConnect = [&](TLmPeerThread& thread) {
        // The binding of an accepted connection holds the client's address as remote and the
        // listening address as local.
        const TLmSocketHandle& binding = *thread.PeerConnection()->SocketHandler()->SocketBinding();
        remote = binding.RemoteIP + ":" + std::to_string(binding.RemotePort) + " -> " + binding.IP + ":" +
                 std::to_string(binding.Port);
        Record("connect", thread);
    };
    Echo();
    server->SetActive(true);
    ASSERT_TRUE(server->Active());
    EXPECT_EQ(server->Bindings()[0].IP, "127.0.0.1");
    ASSERT_GT(Port(), 0);

    RawClient client(Port());
    client.Send("hello\r\n");
    EXPECT_EQ(client.ReadAll(), "echo hello\r\n");
    // Waiting for the disconnect ensures both events are logged before the comparison.
    ASSERT_TRUE(log.WaitFor("disconnect"));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"connect", "disconnect"}));
    EXPECT_EQ(remote, "127.0.0.1:" + std::to_string(client.LocalPort()) + " -> 127.0.0.1:" +
                          std::to_string(Port()));
    EXPECT_TRUE(WaitUntil([&] { return server->PeerThreadCount() == 0; }));
    // Only the listener is left.
    EXPECT_TRUE(WaitUntil([&] { return TLmThread::LiveCount() == liveBefore_ + 1; }));
}

TEST_F(ServerTest, SettingActiveToItsValueDoesNothing)
{
    // Deactivation with no peers succeeds even with no wait allowed.
    server->TerminateWaitTime = 0;  // no wait allowed, but an empty list is still seen
    server->SetActive(false);
    server->SetActive(true);
    const int port = Port();
    // A second activation keeps the port and starts no second listener, so the count stays at one
    // extra thread.
    server->SetActive(true);
    EXPECT_EQ(Port(), port);
    EXPECT_EQ(TLmThread::LiveCount(), liveBefore_ + 1);
    server->SetActive(false);
    EXPECT_FALSE(server->Active());
    // Deactivating again changes nothing and leaves the count at the baseline.
    server->SetActive(false);
    EXPECT_EQ(TLmThread::LiveCount(), liveBefore_);
}

TEST_F(ServerTest, NewBindingsGetTheDefaultPort)
{
    TLmTCPServer fresh;
    // The default port goes to bindings added afterwards; their IP stays empty.
    fresh.SetDefaultPort(8080);
    EXPECT_EQ(fresh.Bindings().Add().Port, 8080);
    EXPECT_EQ(fresh.Bindings()[0].IP, "");
}

TEST_F(ServerTest, ReactivationOnTheSamePortWorksAfterServing)
{
    Echo();
    server->SetActive(true);
    // The port the system picked stays in the binding after deactivation and is bound again on
    // reactivation.
    const int port = Port();
    {
        RawClient client(port);
        client.Send("one\n");
        EXPECT_EQ(client.ReadAll(), "echo one\r\n");
    }
    ASSERT_TRUE(log.WaitFor("disconnect"));
    server->SetActive(false);
    server->SetActive(true);  // the closed connection lingers in TIME_WAIT on this port
    EXPECT_EQ(Port(), port);
    RawClient client(port);
    client.Send("two\n");
    EXPECT_EQ(client.ReadAll(), "echo two\r\n");
}

TEST_F(ServerTest, ATakenPortLeavesTheServerInactiveAndFree)
{
    auto blocker = ListenOnLoopback();
    // The first binding binds, and the second, set to the blocker's port, fails.
    server->Bindings().Add().IP = "127.0.0.1";  // two bindings: the first binds, the second fails
    server->Bindings()[1].Port = blocker->Port;
    try {
        server->SetActive(true);
        FAIL() << "no exception";
    } catch (const ELmCouldNotBindSocket& error) {
        EXPECT_STREQ(error.what(), "Could not bind socket. Address and port are already in use.");
    }
    EXPECT_FALSE(server->Active());
    // The first binding, which had opened, is closed again and no listener thread remains.
    EXPECT_FALSE(server->Bindings()[0].IsOpen());
    EXPECT_EQ(TLmThread::LiveCount(), liveBefore_);

    // Once the port is free, the same bindings activate.
    blocker.reset();
    Echo();
    server->SetActive(true);
    RawClient client(server->Bindings()[1].Port);
    client.Send("x\n");
    EXPECT_EQ(client.ReadAll(), "echo x\r\n");
}

TEST_F(ServerTest, AFailedListenIsRolledBack)
{
    // Two address-reuse sockets may bind one port, but only one may listen.
    TLmSocketHandle holder;
    holder.IP = "127.0.0.1";
    // The holder binds without listening, so only the server's first binding can listen on the
    // port.
    holder.OpenNewSocket();
    holder.SetSocketOption(SOL_SOCKET, SO_REUSEADDR, 1);
    holder.BindToAddress();
    server->Bindings()[0].Port = holder.Port;
    TLmSocketHandle& second = server->Bindings().Add();
    second.IP = "127.0.0.1";
    second.Port = holder.Port;
    // With reuse, the second binding also binds the port; its listen then fails with 10048.
    server->ReuseSocket = TLmReuseSocket::rsTrue;
    try {
        server->SetActive(true);
        FAIL() << "no exception";
    } catch (const ELmSocketError& error) {
        EXPECT_EQ(error.SocketErrorCode(), 10048);
    }
    EXPECT_FALSE(server->Active());
    // The first binding's listener was started and is gone again.
    EXPECT_EQ(TLmThread::LiveCount(), liveBefore_);  // the first listener is gone again
    EXPECT_FALSE(server->Bindings()[0].IsOpen());
    EXPECT_FALSE(server->Bindings()[1].IsOpen());
    EXPECT_THROW(RawClient{holder.Port}, std::runtime_error);  // nobody listens
}

TEST_F(ServerTest, DeactivationDropsIdleClientsAndReturnsWhenTheirThreadsEnd)
{
    WaitForever();
    // Three idle clients, each blocked in ReadLine on its own peer thread.
    server->TerminateWaitTime = 3600000;  // an hour: returning by time-out would hang the test
    server->SetActive(true);
    RawClient first(Port());
    RawClient second(Port());
    RawClient third(Port());
    ASSERT_TRUE(log.WaitFor("connect", 3));
    EXPECT_EQ(server->PeerThreadCount(), 3u);

    // Deactivating on another thread lets the test give up after kDeadline instead of hanging if
    // the peer threads never end.
    auto stopping = std::async(std::launch::async, [&] { server->SetActive(false); });
    ASSERT_EQ(stopping.wait_for(kDeadline), std::future_status::ready);
    stopping.get();
    EXPECT_FALSE(server->Active());
    // By the time SetActive(false) returns, every dropped peer has logged its exception and
    // disconnect.
    EXPECT_EQ(server->PeerThreadCount(), 0u);
    EXPECT_EQ(log.Count("disconnect"), 3u);
    // Which failure the blocked read reports depends on where the drop met it.
    const auto entries = log.Entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& entry) { return entry.starts_with("exception: "); }),
              3);
    for (RawClient* client : {&first, &second, &third})
        EXPECT_TRUE(client->WaitForClose());
}

TEST_F(ServerTest, APeerThreadThatOutlastsTheWaitTimeLeavesTheServerActive)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // released is captured by value, so each thread's copy stays valid while the lambda runs.
    server->OnExecute = [&, released](TLmPeerThread& thread) {
        Record("executing", thread);
        // The handler never reads, so dropping the socket cannot end this thread.
        released.wait();  // deaf to the dropped socket
    };
    server->TerminateWaitTime = 250;
    server->SetActive(true);
    const int port = Port();
    RawClient client(port);
    ASSERT_TRUE(log.WaitFor("executing"));
    try {
        server->SetActive(false);
        FAIL() << "no exception";
    } catch (const ELmTerminateThreadTimeout& error) {
        EXPECT_STREQ(error.what(), "Terminate Thread Timeout");
    }
    // The server still reports Active while the peer thread lives, even though listening has
    // stopped and the connection is dropped.
    EXPECT_TRUE(server->Active());
    EXPECT_THROW(RawClient{port}, std::runtime_error);  // listening has stopped
    EXPECT_TRUE(client.WaitForClose());                 // and the connection was dropped

    release.set_value();
    ASSERT_TRUE(log.WaitFor("disconnect"));
    // Once the thread has ended, deactivation finishes.
    server->SetActive(false);
    EXPECT_FALSE(server->Active());
}

TEST_F(ServerTest, MaxConnectionsRefusesFurtherClientsWithoutRunningThem)
{
    Echo();
    server->MaxConnections = 1;
    server->MaxConnectionReply.Text = {"Busy"};
    server->SetActive(true);
    RawClient first(Port());
    ASSERT_TRUE(log.WaitFor("connect"));
    RawClient second(Port());
    // The refused client receives the reply text with CRLF and is closed without OnConnect running
    // for it.
    EXPECT_EQ(second.ReadAll(), "Busy\r\n");
    EXPECT_EQ(log.Count("connect"), 1u);

    first.Send("still here\n");
    // The connection already running is unaffected.
    EXPECT_EQ(first.ReadAll(), "echo still here\r\n");
}

TEST_F(ServerTest, TheGreetingIsWrittenFirst)
{
    // Two lines give the multi-line form; it is written before OnExecute, which here only closes.
    server->Greeting = {220, {"Hello", "World"}};
    server->OnExecute = [](TLmPeerThread& thread) { thread.PeerConnection()->CloseConnection(); };
    server->SetActive(true);
    RawClient client(Port());
    EXPECT_EQ(client.ReadAll(), "220-Hello\r\n220 World\r\n");
}

TEST(RFCReplyTest, FormatsCodeAndLines)
{
    // A negative code with no lines gives nothing; code 0 writes the lines bare; a code with no
    // lines stands alone.
    EXPECT_EQ((TLmRFCReply{-1, {}}).FormattedReply(), "");
    EXPECT_EQ((TLmRFCReply{0, {"a", "b"}}).FormattedReply(), "a\r\nb\r\n");
    EXPECT_EQ((TLmRFCReply{220, {}}).FormattedReply(), "220\r\n");
    EXPECT_EQ((TLmRFCReply{220, {"only"}}).FormattedReply(), "220 only\r\n");
    // Every line but the last carries "code-"; the last carries "code ".
    EXPECT_EQ((TLmRFCReply{421, {"a", "b", "c"}}).FormattedReply(), "421-a\r\n421-b\r\n421 c\r\n");
}

// ---- Failures on a peer thread --------------------------------------------------------------------

TEST_F(ServerTest, AnExceptionInExecuteIsReportedAndEndsTheConnection)
{
    // The exception goes to OnException, and OnDisconnect still runs afterwards.
    server->OnExecute = [](TLmPeerThread&) { throw std::runtime_error("boom"); };
    server->SetActive(true);
    RawClient client(Port());
    EXPECT_TRUE(client.WaitForClose());
    ASSERT_TRUE(log.WaitFor("disconnect"));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"connect", "exception: boom", "disconnect"}));
}

TEST_F(ServerTest, AnExceptionInConnectSkipsDisconnect)
{
    Echo();
    server->OnConnect = [this](TLmPeerThread& thread) {
        Record("connect", thread);
        // A throwing OnConnect closes the connection without OnExecute, OnException or
        // OnDisconnect running, so only "connect" is logged.
        throw std::runtime_error("refused");
    };
    server->SetActive(true);
    RawClient client(Port());
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_TRUE(WaitUntil([&] { return server->PeerThreadCount() == 0; }));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"connect"}));
}

TEST_F(ServerTest, VanishingPeersAreReportedAndHurtNothing)
{
    WaitForever();
    server->SetActive(true);
    {
        RawClient resetting(Port());
        ASSERT_TRUE(log.WaitFor("connect"));
        // A reset reaches the blocked ReadLine as socket error 10054.
        resetting.Reset();
        ASSERT_TRUE(log.WaitFor("disconnect"));
    }
    {
        RawClient halfClosing(Port());
        ASSERT_TRUE(log.WaitFor("connect", 2));
        // A half-close reaches ReadLine as a graceful close; the server then closes its side,
        // which WaitForClose sees.
        halfClosing.ShutdownWrite();
        ASSERT_TRUE(log.WaitFor("disconnect", 2));
        EXPECT_TRUE(halfClosing.WaitForClose());
    }
    EXPECT_EQ(log.Entries(),
              (std::vector<std::string>{"connect", "exception: Socket Error # 10054\r\nConnection reset by peer.",
                                        "disconnect", "connect", "exception: Connection Closed Gracefully.",
                                        "disconnect"}));
}

TEST_F(ServerTest, WithoutAnExecuteHandlerTheConnectionEnds)
{
    server->SetActive(true);
    RawClient client(Port());
    // With no OnExecute, the connection raises "No execute handler found." and closes.
    EXPECT_TRUE(client.WaitForClose());
    ASSERT_TRUE(log.WaitFor("disconnect"));
    EXPECT_EQ(log.Entries(),
              (std::vector<std::string>{"connect", "exception: No execute handler found.", "disconnect"}));
}

// Fails its first accept, then accepts as usual.
class FlakyAcceptor : public TLmServerIOHandlerSocket {
public:
    std::unique_ptr<TLmIOHandler> AcceptConnection(TLmSocketHandle& listening, TLmListenerThread* listener) override
    {
        // exchange returns the old value, so only the first call sees false and throws; every
        // later call accepts.
        if (!failed_.exchange(true))
            throw ELmException("accept failed");
        return TLmServerIOHandlerSocket::AcceptConnection(listening, listener);
    }

private:
    std::atomic<bool> failed_{false};
};

TEST_F(ServerTest, AcceptFailuresGoToOnListenExceptionAndListeningGoesOn)
{
    ioHandler = std::make_unique<FlakyAcceptor>();
    // The fixture's ioHandler owns the handler; it is declared before server, so it is destroyed
    // after the server that uses it.
    server->SetIOHandler(ioHandler.get());
    server->OnListenException = [this](TLmListenerThread& thread, const std::exception& exception) {
        log.Add(std::string(thread.IsCurrentThread() ? "listener: " : "elsewhere: ") + exception.what());
    };
    Echo();
    server->SetActive(true);
    // The failing call comes before any client connects, so this client is served by a later call.
    ASSERT_TRUE(log.WaitFor("listener: accept failed"));
    RawClient client(Port());
    client.Send("after\n");
    EXPECT_EQ(client.ReadAll(), "echo after\r\n");
}

TEST_F(ServerTest, DestroyingAnActiveServerEndsItsConnections)
{
    WaitForever();
    server->SetActive(true);
    RawClient client(Port());
    ASSERT_TRUE(log.WaitFor("connect"));
    // Destroying an active server deactivates it and waits for its peer thread, so the disconnect
    // is already logged when reset returns.
    server.reset();
    EXPECT_EQ(log.Count("disconnect"), 1u);
    EXPECT_TRUE(client.WaitForClose());
}

}  // namespace
}  // namespace lumarind::test
