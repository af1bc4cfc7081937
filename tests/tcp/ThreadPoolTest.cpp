// The pooling thread manager: threads parked between connections and reused.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "LoopbackBinding.h"
#include "RawClient.h"
#include "TcpTestUtil.h"
#include "tcp/TLmTCPServer.h"
#include "tcp/TLmThreadMgrPool.h"

namespace lumarind::test {
namespace {

class ThreadPoolTest : public ::testing::Test {
protected:
    ThreadPoolTest() : liveBefore_(TLmThread::LiveCount())
    {
        server.SetThreadMgr(pool.get());
        AddLoopbackBinding(server);
        // Answers one line with "served", then closes; "hold" waits for a
        // second line first.
        server.OnExecute = [this](TLmPeerThread& thread) {
            TLmTCPConnection& connection = *thread.PeerConnection();
            std::string line = connection.ReadLine();
            if (line == "fail")
                throw std::runtime_error("the handler failed");
            if (line == "hold")
                line = connection.ReadLine();
            {
                const std::lock_guard guard(lock);
                threads.insert(&thread);
            }
            connection.WriteLine("served");
            connection.CloseConnection();
        };
    }
    ~ThreadPoolTest() override
    {
        server.Shutdown();
        pool.reset();  // joins every pooled thread
        EXPECT_EQ(TLmThread::LiveCount(), liveBefore_);
    }

    int port(std::size_t binding = 0) { return server.Bindings()[binding].Port; }

    std::string request(const std::string& line, std::size_t binding = 0)
    {
        RawClient client(port(binding));
        client.Send(line + "\r\n");
        return client.ReadAll();
    }

    // Every connection has ended and at least `waiting` threads wait in
    // accept. (More may: a listener that found a connection pending just
    // as a peer thread took it waits in accept too, and hands the next one
    // to another thread.)
    bool settled(std::size_t waiting)
    {
        return WaitUntil([&] { return server.PeerThreadCount() == 0 && server.WaitingPeerCount() >= waiting; });
    }

    std::size_t distinctThreads()
    {
        const std::lock_guard guard(lock);
        return threads.size();
    }

    const int liveBefore_;
    std::unique_ptr<TLmThreadMgrPool> pool = std::make_unique<TLmThreadMgrPool>(2);
    TLmTCPServer server;
    std::mutex lock;
    std::set<TLmPeerThread*> threads;
};

TEST_F(ThreadPoolTest, AThreadWaitsInAcceptAndServesTheNextConnectionItself)
{
    server.SetActive(true);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(request("hello"), "served\r\n");
        ASSERT_TRUE(settled(1));
    }
    EXPECT_LE(distinctThreads(), 2u) << "50 connections, at most the pool's two threads";
    EXPECT_EQ(pool->IdleCount(), 0u) << "no thread parked: they wait in accept";
    EXPECT_EQ(server.WaitingPeerCount(), pool->PooledCount());
}

TEST_F(ThreadPoolTest, BeyondThePoolThreadsComeAndGo)
{
    server.SetActive(true);
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < 5; ++i)
        open.push_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(WaitUntil([this] { return server.PeerThreadCount() == 5; }));
    EXPECT_EQ(pool->PooledCount(), 2u);
    for (auto& client : open) {
        client->Send("hi\r\n");
        EXPECT_EQ(client->ReadAll(), "served\r\n");
    }
    // The pooled two wait for more; the three beyond the pool have ended.
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(pool->PooledCount(), 2u);
}

TEST_F(ThreadPoolTest, OnlyAFewThreadsWaitInAcceptAndTheOthersPark)
{
    pool = std::make_unique<TLmThreadMgrPool>(64);
    server.SetThreadMgr(pool.get());
    server.SetActive(true);
    const auto limit = static_cast<std::size_t>(TLmTCPServer::MaxWaitingPeers());
    std::vector<std::unique_ptr<RawClient>> open;
    for (std::size_t i = 0; i < limit + 3; ++i)
        open.push_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(WaitUntil([&] { return server.PeerThreadCount() == limit + 3; }));
    for (auto& client : open) {
        client->Send("hi\r\n");
        EXPECT_EQ(client->ReadAll(), "served\r\n");
    }
    ASSERT_TRUE(settled(limit));
    EXPECT_EQ(server.WaitingPeerCount(), limit);
    EXPECT_TRUE(WaitUntil([&] { return pool->IdleCount() + limit == pool->PooledCount(); }));
    EXPECT_GE(pool->PooledCount(), limit + 3);
    EXPECT_EQ(request("again"), "served\r\n");
}

TEST_F(ThreadPoolTest, SwitchingOffReturnsTheWaitingThreadsToThePool)
{
    server.SetActive(true);
    ASSERT_EQ(request("hello"), "served\r\n");
    ASSERT_TRUE(settled(1));
    server.SetActive(false);
    EXPECT_EQ(server.WaitingPeerCount(), 0u);
    EXPECT_TRUE(WaitUntil([this] { return pool->IdleCount() == 1 && pool->PooledCount() == 1; }));
    EXPECT_THROW(RawClient{port()}, std::runtime_error);

    server.SetActive(true);
    EXPECT_EQ(request("again"), "served\r\n");
    EXPECT_TRUE(settled(1));
    EXPECT_EQ(distinctThreads(), 1u) << "the parked thread came back";
    EXPECT_EQ(pool->PooledCount(), 1u);
}

TEST_F(ThreadPoolTest, AConnectionTakenByAWaitingThreadCountsAgainstMaxConnections)
{
    server.MaxConnections = 1;
    server.MaxConnectionReply.Text = {"Busy"};
    server.SetActive(true);
    ASSERT_EQ(request("hello"), "served\r\n");
    ASSERT_TRUE(settled(1));

    RawClient held(port());
    held.Send("hold\r\n");
    ASSERT_TRUE(WaitUntil([this] { return server.PeerThreadCount() == 1; }));
    // Refused by the listener, or by a thread waiting in accept.
    EXPECT_EQ(request("hello"), "Busy\r\n");
    held.Send("done\r\n");
    EXPECT_EQ(held.ReadAll(), "served\r\n");
    EXPECT_TRUE(settled(1));
}

TEST_F(ThreadPoolTest, AThreadTakenForARefusedConnectionGoesBackWithoutIt)
{
    server.MaxConnections = 1;
    server.MaxConnectionReply.Text = {"Busy"};
    server.SetActive(true);
    RawClient held(port());
    held.Send("hold\r\n");
    ASSERT_TRUE(WaitUntil([this] { return server.PeerThreadCount() == 1; }));
    // Nobody waits in accept: the listener takes a second pooled thread for
    // this one, refuses it and parks the thread.
    EXPECT_EQ(request("hello"), "Busy\r\n");
    ASSERT_TRUE(WaitUntil([this] { return pool->IdleCount() == 1; }));
    // Parked with the refused connection, the thread would reach into the
    // server when the pool destroys it, which the program does after the
    // server has gone.
    TLmThread* parked = pool->AcquireThread();
    EXPECT_EQ(dynamic_cast<TLmPeerThread&>(*parked).PeerConnection(), nullptr);
    pool->ReturnThread(parked);
    held.Send("done\r\n");
    EXPECT_EQ(held.ReadAll(), "served\r\n");
}

TEST_F(ThreadPoolTest, ThreadsWaitingOnOneBindingDoNotHoldUpAnother)
{
    AddLoopbackBinding(server);
    server.SetActive(true);
    ASSERT_EQ(request("first", 0), "served\r\n");
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(request("second", 1), "served\r\n");
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(request("third", 0), "served\r\n");
    EXPECT_EQ(request("fourth", 1), "served\r\n");
    EXPECT_TRUE(settled(2));
}

TEST_F(ThreadPoolTest, AThreadThatAnExceptionEndsLeavesThePoolAndIsReplaced)
{
    server.SetActive(true);
    EXPECT_EQ(request("fail"), "");
    ASSERT_TRUE(WaitUntil([this] { return server.PeerThreadCount() == 0 && pool->PooledCount() == 0; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(request("again"), "served\r\n");
    EXPECT_TRUE(settled(1));
    EXPECT_GE(pool->PooledCount(), 1u);
}

}  // namespace
}  // namespace lumarind::test
