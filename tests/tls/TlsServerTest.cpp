// The HTTP engine over TLS on loopback: handshakes, what is refused, large
// files, the handshake's time-out, garbage and plain HTTP on the HTTPS port,
// and switching off while connections wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "HttpAnswer.h"
#include "LoopbackBinding.h"
#include "RawClient.h"
#include "TempDir.h"
#include "TlsRawClient.h"
#include "WaitUntil.h"
#include "base/UniqueFd.h"
#include "http/TLmCustomHTTPServer.h"
#include "tls/SelfSignedCertificate.h"
#include "tls/TLmIOHandlerTLS.h"
#include "tls/TLmServerIOHandlerTLS.h"
#include "tls/TlsContext.h"

namespace lumarind::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string RandomBytes(std::size_t size)
{
    std::mt19937_64 generator(size);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// Whether this kernel can encrypt for OpenSSL (its "tls" module is there).
bool KernelHasTls()
{
    std::ifstream modules("/proc/sys/net/ipv4/tcp_available_ulp");
    std::string module;
    while (modules >> module)
        if (module == "tls")
            return true;
    return false;
}

// An HTTP server on 127.0.0.1 whose port speaks TLS; it serves the files of
// its folder.
class TlsServerTest : public testing::Test {
protected:
    TlsServerTest()
    {
        WriteFile(folder / "small.txt", "hello over TLS");
        WriteFile(trustedFile, CertificatePem(pair));
        server.Bindings().Clear();
        AddLoopbackBinding(server);
        server.OnConnect = [this](TLmPeerThread&) { ++connects; };
        server.OnCommandGet = [this](TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                     TLmHTTPResponseInfo& response) {
            if (const auto* tls = dynamic_cast<const TLmIOHandlerTLS*>(thread.PeerConnection()->IOHandler()))
                kernelSent = tls->KernelSends();
            const UniqueFd file(::open((folder / request.Document.substr(1)).c_str(), O_RDONLY | O_CLOEXEC));
            struct stat status {};
            if (!file.valid() || ::fstat(file.get(), &status) != 0) {
                response.SetStatusCode(404);
                return;
            }
            response.ContentType = "application/octet-stream";
            response.SetContentLength(status.st_size);
            response.SendHeaderAndFile(file.get(), status.st_size);
        };
    }
    ~TlsServerTest() override { server.Shutdown(); }

    void Start(int handshakeTimeout = kHandshakeTimeout, bool kernelTls = true)
    {
        ioHandler = std::make_unique<TLmServerIOHandlerTLS>(std::make_shared<const TlsContext>(pair, kernelTls));
        ioHandler->HandshakeTimeout = handshakeTimeout;
        server.SetIOHandler(ioHandler.get());
        server.Bindings()[0].Port = 0;
        server.SetActive(true);
        port = server.Bindings()[0].Port;
    }

    std::string Get(RawClient& client, const std::string& document)
    {
        client.Send("GET " + document + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        return client.ReadAll();
    }

    TempDir folder;
    std::string trustedFile = (folder / "certificate.pem").string();
    CertificatePair pair =
        MakeSelfSignedCertificate({"test", {"localhost"}, {"127.0.0.1"}}, std::chrono::system_clock::now());
    std::unique_ptr<TLmServerIOHandlerTLS> ioHandler;
    TLmHTTPServer server;
    int port = 0;
    std::atomic<int> connects{0};
    std::atomic<bool> kernelSent{false};
};

TEST_F(TlsServerTest, AGetIsServedOverTls13AndTls12)
{
    struct Case {
        int version;
        const char* protocol;
        const char* cipher;
    };
    const Case cases[] = {
        {TLS1_3_VERSION, "TLSv1.3", "TLS_AES_128_GCM_SHA256"},
        {TLS1_2_VERSION, "TLSv1.2", "ECDHE-ECDSA-AES128-GCM-SHA256"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        TlsRawClient client(port, {.maxVersion = c.version, .trustedFile = trustedFile});
        EXPECT_EQ(client.Protocol(), c.protocol);
        EXPECT_EQ(client.Cipher(), c.cipher);
        const std::string answer = Get(client, "/small.txt");
        EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 200 OK");
        EXPECT_EQ(HeaderValueOf(answer, "Content-Length"), "14");
        EXPECT_EQ(BodyOf(answer), "hello over TLS");
    }
}

TEST_F(TlsServerTest, OldProtocolsAndWeakCiphersAreRefused)
{
    struct Case {
        const char* what;
        TlsClientOptions options;
        const char* reason;
    };
    const Case cases[] = {
        {"TLS 1.1", {.minVersion = TLS1_VERSION, .maxVersion = TLS1_1_VERSION, .anyOldProtocol = true}, "protocol version"},
        {"TLS 1.0", {.minVersion = TLS1_VERSION, .maxVersion = TLS1_VERSION, .anyOldProtocol = true}, "protocol version"},
        {"no forward secrecy", {.maxVersion = TLS1_2_VERSION, .ciphers = "AES128-GCM-SHA256"}, "handshake failure"},
        {"CBC", {.maxVersion = TLS1_2_VERSION, .ciphers = "ECDHE-ECDSA-AES128-SHA256"}, "handshake failure"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            TlsRawClient client(port, c.options);
            ADD_FAILURE() << "the server accepted " << client.Protocol() << " " << client.Cipher();
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    // None of them reached the HTTP engine, and the server still serves.
    TlsRawClient client(port);
    EXPECT_EQ(BodyOf(Get(client, "/small.txt")), "hello over TLS");
    EXPECT_EQ(connects.load(), 1);
}

TEST_F(TlsServerTest, ALargeFileArrivesWholeWithOrWithoutKernelTls)
{
    const std::string large = RandomBytes(24 * 1024 * 1024 + 123);
    WriteFile(folder / "large.jpg", large);
    for (const bool kernelTls : {true, false}) {
        SCOPED_TRACE(kernelTls ? "kernel TLS where the kernel has it" : "OpenSSL alone");
        server.SetActive(false);
        Start(kHandshakeTimeout, kernelTls);
        TlsRawClient client(port);
        const std::string answer = Get(client, "/large.jpg");
        EXPECT_EQ(HeaderValueOf(answer, "Content-Length"), std::to_string(large.size()));
        EXPECT_TRUE(BodyOf(answer) == large) << "the body differs from the file";
        EXPECT_EQ(kernelSent.load(), kernelTls && KernelHasTls());
    }
    if (!KernelHasTls())
        std::cout << "[ NOTE     ] this kernel has no TLS module: both ways were OpenSSL's\n";
}

TEST_F(TlsServerTest, RequestBytesOpenSslHoldsAreReadWithoutWaitingForTheSocket)
{
    // Four bytes a read: after the first, the rest of the request waits in
    // OpenSSL's buffer, and the socket has nothing more to say.
    server.OnConnect = [](TLmPeerThread& thread) { thread.PeerConnection()->RecvBufferSize = 4; };
    server.RequestTimeout = 60000;
    Start();
    TlsRawClient client(port);
    client.Send("GET /small.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: a header or two\r\n\r\n");
    EXPECT_EQ(BodyOf(client.ReadAll(10s)), "hello over TLS");
}

TEST_F(TlsServerTest, AClientThatDoesNotFinishItsHandshakeIsDroppedAtTheTimeOutWhileOthersAreServed)
{
    constexpr auto kTimeout = 1500ms;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"sends nothing", ""},
        {"trickles its hello", std::string("\x16\x03\x01\x02\x00\x01", 6)},
    };
    Start(static_cast<int>(kTimeout.count()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = Clock::now();
        RawClient slow(port);
        slow.Send(c.bytes);
        TlsRawClient other(port);
        EXPECT_EQ(BodyOf(Get(other, "/small.txt")), "hello over TLS");
        EXPECT_TRUE(slow.WaitForClose(20s));
        EXPECT_GE(Clock::now() - start, kTimeout);
    }
}

TEST_F(TlsServerTest, GarbageInsteadOfAClientHelloIsClosedAtOnce)
{
    struct Case {
        std::string bytes;
        std::string answer;
    };
    const Case cases[] = {
        {std::string("\x00\x01\x02\x03 binary", 11), ""},
        // A handshake record that holds no hello: OpenSSL's alert, then the close.
        {std::string("\x16\x03\x03\x00\x05hello", 10), std::string("\x15\x03\x03\x00\x02\x02\x0a", 7)},
        {"HELLO THERE\r\n\r\n", ""},  // plain text, but no HTTP
        {"\r\n\r\nGET / HTTP/1.1\r\n\r\n", ""},
    };
    Start(60000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        RawClient client(port);
        client.Send(c.bytes);
        // Long before the handshake's minute is up.
        EXPECT_EQ(client.ReadAll(10s), c.answer);
    }
    EXPECT_EQ(connects.load(), 0);
}

TEST_F(TlsServerTest, PlainHttpIsRedirectedToHttps)
{
    Start();
    const std::string redirect = "HTTP/1.1 301 Moved Permanently\r\nLocation: https://";
    const std::string tail = "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const std::string port_ = std::to_string(port);
    struct Case {
        std::string request;
        std::string location;
    };
    const Case cases[] = {
        {"GET /pics/a.jpg?x=1 HTTP/1.1\r\nHost: localhost:" + port_ + "\r\n\r\n",
         "localhost:" + port_ + "/pics/a.jpg?x=1"},
        {"GET / HTTP/1.0\r\n\r\n", "127.0.0.1:" + port_ + "/"},
        // A body the redirect does not read does not cost the client its answer.
        {"POST /form HTTP/1.1\r\nHost: photos\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'b'),
         "photos:" + port_ + "/form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 40));
        RawClient client(port);
        client.Send(c.request);
        EXPECT_EQ(client.ReadAll(10s), redirect + c.location + tail);
    }
    EXPECT_EQ(connects.load(), 0);
}

TEST_F(TlsServerTest, SwitchingOffEndsWaitsInTheHandshakeAndAfterItAtOnce)
{
    server.RequestTimeout = 60000;
    server.TerminateWaitTime = 20000;
    Start(60000);
    RawClient inHandshake(port);
    inHandshake.Send(std::string("\x16\x03\x01", 3));
    TlsRawClient inRequest(port);
    inRequest.Send("GET /small.txt HTTP/1.1\r\n");
    ASSERT_TRUE(WaitUntil([&] { return connects.load() == 1; }));
    const auto start = Clock::now();
    server.SetActive(false);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_TRUE(inHandshake.WaitForClose(5s));
    EXPECT_TRUE(inRequest.WaitForClose(5s));
}

}  // namespace
}  // namespace lumarind::test
