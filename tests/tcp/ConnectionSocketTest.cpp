// Connection I/O over real loopback sockets.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <filesystem>
#include <future>
#include <thread>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "RawClient.h"
#include "TcpTestUtil.h"
#include "TempDir.h"
#include "tcp/TcpExceptions.h"
#include "tcp/TLmIOHandlerSocket.h"
#include "tcp/TLmTCPConnection.h"
#include "tcp/TcpConstants.h"
#include "base/UniqueFd.h"

namespace lumarind::test {
namespace {

// A raw client and the server side of its connection.
struct LoopbackPair {
    LoopbackPair() : listening(ListenOnLoopback()), client(listening->Port)
    {
        auto handler = std::make_unique<TLmIOHandlerSocket>();
        handler->OpenHandler();
        if (!handler->SocketBinding()->AcceptOn(*listening))
            throw std::runtime_error("accept failed");
        connection.SetIOHandler(std::move(handler));
    }

    std::string Queued() const
    {
        return std::string(connection.ReadQueue().Memory(), connection.ReadQueue().Size());
    }

    std::unique_ptr<TLmSocketHandle> listening;
    RawClient client;
    TLmTCPConnection connection;
};

std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 131 + i / 251);
    return bytes;
}

TEST(SocketConnectionTest, LinesUpToTheLimitPassAndLongerOnesRaise)
{
    const struct {
        std::size_t length;
        bool passes;
    } cases[] = {{16383, true}, {16384, false}, {16385, false}};
    for (const auto& c : cases) {
        LoopbackPair pair;
        pair.client.Send(std::string(c.length, 'x') + "\r\n");
        if (c.passes) {
            EXPECT_EQ(pair.connection.ReadLine(), std::string(c.length, 'x'));
        } else {
            EXPECT_THROW(pair.connection.ReadLine(), ELmReadLnMaxLineLengthExceeded) << c.length;
        }
    }
}

TEST(SocketConnectionTest, TwoLinesInOnePacket)
{
    LoopbackPair pair;
    pair.client.Send("GET / HTTP/1.1\r\nHost: a\r\n");
    EXPECT_EQ(pair.connection.ReadLine(), "GET / HTTP/1.1");
    EXPECT_EQ(pair.connection.ReadLine(), "Host: a");
}

TEST(SocketConnectionTest, PeerClosingMidLineLeavesTheBytesQueued)
{
    LoopbackPair pair;
    pair.client.Send("abc");
    pair.client.Close();
    EXPECT_THROW(pair.connection.ReadLine(), ELmConnClosedGracefully);
    EXPECT_EQ(pair.Queued(), "abc");
    EXPECT_FALSE(pair.connection.IsConnected());
}

TEST(SocketConnectionTest, HalfClosedPeerEndsTheReadGracefully)
{
    LoopbackPair pair;
    pair.client.Send("one\n");
    pair.client.ShutdownWrite();
    EXPECT_EQ(pair.connection.ReadLine(), "one");
    EXPECT_THROW(pair.connection.ReadLine(), ELmConnClosedGracefully);
    EXPECT_TRUE(pair.client.WaitForClose());
}

TEST(SocketConnectionTest, ResetPeerRaises10054OnReceive)
{
    LoopbackPair pair;
    pair.client.Reset();
    try {
        pair.connection.ReadLine();
        FAIL() << "no exception";
    } catch (const ELmSocketError& error) {
        EXPECT_EQ(error.SocketErrorCode(), 10054);
        EXPECT_STREQ(error.what(), "Socket Error # 10054\r\nConnection reset by peer.");
    }
}

TEST(SocketConnectionTest, WritingToAVanishedPeerRaises10054WithoutSignal)
{
    for (const bool reset : {true, false}) {
        LoopbackPair pair;
        if (reset)
            pair.client.Reset();
        else
            pair.client.Close();
        const std::string block(1024, 'w');
        int code = 0;
        for (int attempt = 0; attempt < 10000 && code == 0; ++attempt) {
            try {
                pair.connection.WriteText(block);
            } catch (const ELmSocketError& error) {
                code = error.SocketErrorCode();
            }
        }
        EXPECT_EQ(code, 10054) << (reset ? "reset" : "closed");
        EXPECT_FALSE(pair.connection.IsConnected());
    }
}

TEST(SocketConnectionTest, ReadToStreamUntilDisconnectStoresEverything)
{
    LoopbackPair pair;
    const std::string bytes = Pattern(100000);
    auto sender = std::async(std::launch::async, [&] {
        pair.client.Send(bytes);
        pair.client.ShutdownWrite();
    });
    std::ostringstream stream;
    pair.connection.ReadToStream(stream, -1, true);
    sender.get();
    EXPECT_EQ(stream.str(), bytes);
}

TEST(SocketConnectionTest, ReadToStreamForACountRaisesWhenThePeerClosesEarly)
{
    LoopbackPair pair;
    pair.client.Send("abcd");
    pair.client.Close();
    std::ostringstream stream;
    EXPECT_THROW(pair.connection.ReadToStream(stream, 10, false), ELmConnClosedGracefully);
    EXPECT_EQ(stream.str() + pair.Queued(), "abcd");
}

TEST(SocketConnectionTest, StreamAndFileArriveIntact)
{
    LoopbackPair pair;
    TempDir folder;
    const std::string streamed = Pattern(70000);
    const std::string file = Pattern(300001);
    WriteFile(folder / "big.jpg", file);
    auto reader = std::async(std::launch::async,
                             [&] { return pair.client.ReadExactly(streamed.size() + file.size()); });

    std::int64_t fileTotal = 0;
    std::int64_t fileProgress = 0;
    std::istringstream stream(streamed);
    pair.connection.WriteFromStream(stream, true, false, 0);
    pair.connection.OnWorkBegin = [&](TLmComponent&, TWorkMode, std::int64_t total) { fileTotal = total; };
    pair.connection.OnWork = [&](TLmComponent&, TWorkMode, std::int64_t count) { fileProgress = count; };
    EXPECT_EQ(pair.connection.WriteFileContents((folder / "big.jpg").string()), 300001);

    ASSERT_EQ(reader.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(reader.get(), streamed + file);
    EXPECT_EQ(fileTotal, 300001);
    EXPECT_EQ(fileProgress, 300001);
}

// A large file leaves in full segments; its last partial one must not wait
// behind the hold once the file is through (on a kept connection it would
// otherwise sit in the socket for the kernel's 200 ms).
TEST(SocketConnectionTest, OnlyALargeFileHoldsPartialSegmentsAndReleasesThemAtItsEnd)
{
    TempDir folder;
    for (const std::int64_t size : {std::int64_t{300001}, kFullSegmentsFileSize, kFullSegmentsFileSize + 1001}) {
        SCOPED_TRACE(size);
        LoopbackPair pair;
        const std::string file = Pattern(static_cast<std::size_t>(size));
        WriteFile(folder / "pic.jpg", file);
        const int socket =
            static_cast<TLmIOHandlerSocket*>(pair.connection.IOHandler())->SocketBinding()->OsHandle();
        const auto corked = [socket] {
            int value = -1;
            socklen_t length = sizeof value;
            EXPECT_EQ(::getsockopt(socket, IPPROTO_TCP, TCP_CORK, &value, &length), 0);
            return value != 0;
        };
        bool heldWhileSending = false;
        pair.connection.OnWork = [&](TLmComponent&, TWorkMode, std::int64_t) { heldWhileSending |= corked(); };
        auto reader = std::async(std::launch::async, [&] { return pair.client.ReadExactly(file.size()); });

        EXPECT_EQ(pair.connection.WriteFileContents((folder / "pic.jpg").string()), size);
        EXPECT_EQ(heldWhileSending, size >= kFullSegmentsFileSize);
        EXPECT_FALSE(corked());
        ASSERT_EQ(reader.wait_for(kDeadline), std::future_status::ready);
        EXPECT_EQ(reader.get(), file);
    }
}

TEST(SocketConnectionTest, SendingAFileToAVanishedPeerRaises10054WithoutSignal)
{
    TempDir folder;
    WriteFile(folder / "big.jpg", Pattern(4 * 1024 * 1024));
    for (const bool reset : {true, false}) {
        LoopbackPair pair;
        if (reset)
            pair.client.Reset();
        else
            pair.client.Close();
        try {
            pair.connection.WriteFileContents((folder / "big.jpg").string());
            FAIL() << "no exception";
        } catch (const ELmSocketError& error) {
            EXPECT_EQ(error.SocketErrorCode(), 10054) << (reset ? "reset" : "closed");
        }
    }
}

TEST(SocketConnectionTest, DropSocketFromAnotherThreadEndsABlockedReadAtOnce)
{
    LoopbackPair pair;  // ReadTimeout 0: the read would wait forever
    auto reader = std::async(std::launch::async, [&]() -> std::string {
        try {
            pair.connection.ReadLine();
            return "returned";
        } catch (const ELmConnClosedGracefully&) {
            return "closed";
        } catch (const ELmClosedSocket&) {
            return "closed";
        } catch (const ELmSocketError& error) {
            // The close came between the handler's check and the receive.
            return error.SocketErrorCode() == 10058 ? "closed" : error.what();
        }
    });
    ASSERT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    pair.connection.DropSocket();
    ASSERT_EQ(reader.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(reader.get(), "closed");
    EXPECT_TRUE(pair.client.WaitForClose());
}

TEST(SocketConnectionTest, ReadTimeOutsOnASilentPeer)
{
    LoopbackPair pair;
    EXPECT_EQ(pair.connection.ReadLine("\n", 20), "");
    EXPECT_TRUE(pair.connection.LastLineTimedOut());
    pair.connection.ReadTimeout = 20;
    EXPECT_THROW(pair.connection.ReadLine(), ELmReadTimeout);
    EXPECT_TRUE(pair.connection.IsConnected());
}

TEST(SocketConnectionTest, ADeadlineBoundsAWholeExchangeNotJustEachWait)
{
    LoopbackPair pair;
    pair.connection.ReadTimeout = 60000;
    pair.connection.SetReadDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    // A byte now and then keeps every single wait short, but the line never ends.
    auto trickle = std::async(std::launch::async, [&] {
        for (int i = 0; i < 20; ++i) {
            try {
                pair.client.Send("x");
            } catch (const std::exception&) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    EXPECT_THROW(pair.connection.ReadLine(), ELmReadTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    trickle.wait();

    pair.connection.SetReadDeadline(std::nullopt);
    pair.client.Send("\n");
    EXPECT_EQ(pair.connection.ReadLine().find_first_not_of('x'), std::string::npos);
}

TEST(SocketConnectionTest, ASendThatMakesNoProgressFailsAfterItsTimeOut)
{
    LoopbackPair pair;
    pair.connection.SocketHandler()->SocketBinding()->SetSendTimeout(200);
    // The client reads nothing: the socket buffers fill and a send must give up.
    const std::string block(1 << 20, 'b');
    try {
        for (int i = 0; i < 256; ++i)
            pair.connection.WriteBytes(block.data(), block.size(), true);
        FAIL() << "256 MiB went into a socket nobody reads";
    } catch (const ELmSocketError& error) {
        EXPECT_EQ(error.SocketErrorCode(), 10035) << error.what();
    }
}

TEST(SocketConnectionTest, AnOpenFileIsSentAsOpenedEvenWhenReplacedMeanwhile)
{
    TempDir dir;
    const std::string content = Pattern(100000);
    WriteFile(dir / "picture.jpg", content);
    const UniqueFd file(::open((dir / "picture.jpg").c_str(), O_RDONLY));
    ASSERT_TRUE(file.valid());
    WriteFile(dir / "new.jpg", "replaced");
    std::filesystem::rename(dir / "new.jpg", dir / "picture.jpg");

    LoopbackPair pair;
    EXPECT_EQ(pair.connection.WriteFileContents(file.get(), static_cast<std::int64_t>(content.size())),
              static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(pair.client.ReadExactly(content.size()), content);

    // Through a buffered write the same bytes go in pieces.
    pair.connection.BeginBufferedWrite();
    pair.connection.WriteFileContents(file.get(), 10);
    pair.connection.EndBufferedWrite();
    EXPECT_EQ(pair.client.ReadExactly(10), content.substr(0, 10));
}

}  // namespace
}  // namespace lumarind::test
