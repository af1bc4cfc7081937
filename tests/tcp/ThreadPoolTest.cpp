// The pooling thread manager: threads parked between connections and reused.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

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
        server.Bindings().Add().IP = "127.0.0.1";
        // Answers one line with the serving thread's address, then closes.
        server.OnExecute = [this](TLmPeerThread& thread) {
            TLmTCPConnection& connection = *thread.PeerConnection();
            const std::string line = connection.ReadLine();
            if (line == "fail")
                throw std::runtime_error("the handler failed");
            {
                const std::lock_guard guard(lock);
                threads.insert(&thread);
            }
            connection.WriteLine("served");
            connection.CloseConnection();
        };
        server.SetActive(true);
    }
    ~ThreadPoolTest() override
    {
        server.Shutdown();
        pool.reset();  // joins every pooled thread
        EXPECT_EQ(TLmThread::LiveCount(), liveBefore_);
    }

    std::string request(const std::string& line)
    {
        RawClient client(server.Bindings()[0].Port);
        client.Send(line + "\r\n");
        return client.ReadAll();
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

TEST_F(ThreadPoolTest, SequentialConnectionsReuseTheParkedThreads)
{
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(request("hello"), "served\r\n");
        // The thread parks after the client has its answer: wait for that.
        ASSERT_TRUE(WaitUntil([this] { return pool->IdleCount() == pool->PooledCount(); }));
    }
    EXPECT_LE(distinctThreads(), 2u) << "50 connections, at most the pool's two threads";
    EXPECT_LE(pool->PooledCount(), 2u);
    EXPECT_EQ(server.PeerThreadCount(), 0u);
}

TEST_F(ThreadPoolTest, BeyondThePoolThreadsComeAndGo)
{
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < 5; ++i) {
        open.push_back(std::make_unique<RawClient>(server.Bindings()[0].Port));
    }
    ASSERT_TRUE(WaitUntil([this] { return server.PeerThreadCount() == 5; }));
    EXPECT_EQ(pool->PooledCount(), 2u);
    for (auto& client : open) {
        client->Send("hi\r\n");
        EXPECT_EQ(client->ReadAll(), "served\r\n");
    }
    ASSERT_TRUE(WaitUntil([this] { return server.PeerThreadCount() == 0 && pool->IdleCount() == 2; }));
}

TEST_F(ThreadPoolTest, AThreadThatAnExceptionEndsLeavesThePoolAndIsReplaced)
{
    EXPECT_EQ(request("fail"), "");
    ASSERT_TRUE(WaitUntil([this] { return server.PeerThreadCount() == 0 && pool->PooledCount() == 0; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(request("again"), "served\r\n");
    EXPECT_TRUE(WaitUntil([this] { return pool->PooledCount() == 1 && pool->IdleCount() == 1; }));
}

}  // namespace
}  // namespace lumarind::test
