#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <thread>
#include <vector>

#include "RawClient.h"
#include "TcpTestUtil.h"
#include "tcp/TcpExceptions.h"
#include "tcp/TLmComponent.h"
#include "tcp/TLmSocketHandle.h"
#include "tcp/TLmStack.h"
#include "tcp/TcpConstants.h"

namespace lumarind::test {
namespace {

using ::testing::ElementsAre;

// ---- Error numbers and texts ------------------------------------------------------------

TEST(SocketErrorTextTest, FillsTheFormatWithCodeAndTableText)
{
    EXPECT_EQ(TLmStack::SocketErrorText(10054), "Socket Error # 10054\r\nConnection reset by peer.");
    EXPECT_EQ(TLmStack::SocketErrorText(10066), "Socket Error # 10066\r\nDirectory not empty");
    EXPECT_EQ(TLmStack::SocketErrorText(10035), "Socket Error # 10035\r\nOperation would block. ");
    EXPECT_EQ(TLmStack::SocketErrorText(11001), "Socket Error # 11001\r\nHost not found.");
    EXPECT_EQ(TLmStack::SocketErrorText(12345), "Socket Error # 12345\r\n");
}

TEST(SocketErrorTextTest, PlatformErrorsBecomeWindowsSocketsNumbers)
{
    const struct {
        int errnoValue;
        int code;
    } cases[] = {
        {EINTR, 10004},        {EBADF, 10009},         {EACCES, 10013},    {EINVAL, 10022},
        {EMFILE, 10024},       {EAGAIN, 10035},        {ENOTSOCK, 10038},  {EADDRINUSE, 10048},
        {EADDRNOTAVAIL, 10049}, {ECONNABORTED, 10053}, {ECONNRESET, 10054}, {ENOBUFS, 10055},
        {ENOTCONN, 10057},     {ESHUTDOWN, 10058},     {EPIPE, 10058},     {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLmStack::SocketErrorCodeOf(c.errnoValue), c.code) << "errno " << c.errnoValue;
}

TEST(SocketErrorTextTest, CheckSocketResultIgnoresListedCodesAndRaisesOthers)
{
    EXPECT_FALSE(TLmStack::CheckSocketResult(0));
    errno = ENOTSOCK;
    EXPECT_TRUE(TLmStack::CheckSocketResult(-1, {10004, 10038}));
    errno = ECONNRESET;
    try {
        TLmStack::CheckSocketResult(-1, {10004, 10038});
        FAIL() << "no exception";
    } catch (const ELmSocketError& error) {
        EXPECT_EQ(error.SocketErrorCode(), 10054);
        EXPECT_STREQ(error.what(), "Socket Error # 10054\r\nConnection reset by peer.");
    }
}

// ---- Address texts -----------------------------------------------------------------------

TEST(ParseIPv4Test, AcceptsEveryFormAndRejectsTheRest)
{
    using Bytes = std::array<std::uint8_t, 4>;
    const struct {
        const char* text;
        bool valid;
        int form;
        int addressClass;
        Bytes bytes;
    } cases[] = {
        {"10.1.2.3", true, 1, 1, {10, 1, 2, 3}},
        {"172.16.0.1", true, 1, 2, {172, 16, 0, 1}},
        {"192.168.0.1", true, 1, 3, {192, 168, 0, 1}},
        {"224.0.0.1", true, 1, 4, {224, 0, 0, 1}},
        {"250.0.0.1", true, 1, 5, {250, 0, 0, 1}},
        {"1.2.3", true, 1, 2, {1, 2, 0, 3}},
        {"1.2", true, 1, 1, {1, 0, 0, 2}},
        {"1.16777215", true, 1, 1, {1, 255, 255, 255}},
        {"256", true, 2, 0, {0, 0, 1, 0}},
        {"4294967295", true, 2, 0, {255, 255, 255, 255}},
        {"1.2.3.256", false, 0, 0, {}},
        {"1.2.3.4.5", false, 0, 0, {}},
        {"1.16777216", false, 0, 0, {}},
        {"4294967296", false, 0, 0, {}},
        {"1..2", false, 0, 0, {}},
        {"", false, 0, 0, {}},
        {"a.b.c.d", false, 0, 0, {}},
        {"-1", false, 0, 0, {}},
        {" 1.2.3.4", false, 0, 0, {}},
    };
    for (const auto& c : cases) {
        const TLmIPv4Parse parsed = TLmStack::ParseIPv4(c.text);
        EXPECT_EQ(parsed.Valid, c.valid) << c.text;
        EXPECT_EQ(TLmStack::IsIPv4Text(c.text), c.valid) << c.text;
        EXPECT_EQ(parsed.Form, c.form) << c.text;
        if (c.valid) {
            EXPECT_EQ(parsed.Class, c.addressClass) << c.text;
            EXPECT_EQ(parsed.Bytes, c.bytes) << c.text;
        }
    }
}

TEST(ParseIPv4Test, TextToAddressRaisesForInvalidText)
{
    EXPECT_EQ(TLmStack::AddressToText(TLmStack::TextToAddress("10.0.200.1")), "10.0.200.1");
    try {
        TLmStack::TextToAddress("1.2.3.256");
        FAIL() << "no exception";
    } catch (const ELmInvalidIPAddress& error) {
        EXPECT_STREQ(error.what(), "1.2.3.256 is not a valid IP address.");
    }
}

TEST(LookUpHostTest, LocalhostAndAddressTextsNeedNoNameService)
{
    TLmStackUser user;
    for (const char* name : {"localhost", "LocalHost", "LOCALHOST"})
        EXPECT_EQ(user.Stack().LookUpHost(name), "127.0.0.1") << name;
    EXPECT_EQ(user.Stack().LookUpHost("10.20.30.40"), "10.20.30.40");
}

TEST(MachineAddressesTest, ListsIPv4AddressesWithoutLoopbackOrFallsBackToIt)
{
    TLmStackUser user;
    const std::vector<std::string> addresses = user.Stack().MachineAddresses();
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(user.Stack().MachineAddress(), addresses.front());
    for (const std::string& address : addresses) {
        EXPECT_EQ(TLmStack::ParseIPv4(address).Form, 1) << address;
        if (address.starts_with("127.")) {
            EXPECT_THAT(addresses, ElementsAre("127.0.0.1"));
        }
    }
    EXPECT_FALSE(user.Stack().LocalHostName().empty());
}

TEST(ServiceByNameTest, NumbersPassAndUnknownNamesRaise)
{
    TLmStackUser user;
    EXPECT_EQ(user.Stack().ServiceByName("8080"), 8080);
    try {
        user.Stack().ServiceByName("no-such-service-here");
        FAIL() << "no exception";
    } catch (const ELmInvalidServiceName& error) {
        EXPECT_STREQ(error.what(), "no-such-service-here is not a valid service.");
    }
}

// ---- Readiness waits -----------------------------------------------------------------------

class SocketPair {
public:
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
    ~SocketPair()
    {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int operator[](int i) const { return fds_[i]; }

private:
    int fds_[2] = {-1, -1};
};

TEST(WaitSocketsTest, KeepsOnlyReadySocketsInEachList)
{
    TLmStackUser user;
    SocketPair quiet;
    SocketPair busy;
    ASSERT_EQ(::write(busy[1], "x", 1), 1);
    std::vector<int> readList{quiet[0], busy[0]};
    std::vector<int> writeList{quiet[0]};
    EXPECT_EQ(user.Stack().WaitSockets(&readList, &writeList, 0, nullptr), 2);
    EXPECT_THAT(readList, ElementsAre(busy[0]));
    EXPECT_THAT(writeList, ElementsAre(quiet[0]));

    std::vector<int> nothingToRead{quiet[0]};
    EXPECT_EQ(user.Stack().WaitSockets(&nothingToRead, nullptr, 0, nullptr), 0);
    EXPECT_TRUE(nothingToRead.empty());
}

TEST(WaitSocketsTest, MoreThan64SocketsInOneListRaise)
{
    TLmStackUser user;
    SocketPair pair;
    std::vector<int> tooMany(65, pair[0]);
    std::vector<int> enough(64, pair[0]);
    EXPECT_NO_THROW(user.Stack().WaitSockets(&enough, nullptr, 0, nullptr));
    try {
        user.Stack().WaitSockets(nullptr, &tooMany, 0, nullptr);
        FAIL() << "no exception";
    } catch (const ELmStackSetSizeExceeded& error) {
        EXPECT_STREQ(error.what(), "Set Size Exceeded.");
    }
}

// ---- Bindings ----------------------------------------------------------------------------------

TEST(SocketHandleTest, BindingToPortZeroReadsBackTheAddressBound)
{
    TLmSocketHandle anyAddress;
    anyAddress.OpenNewSocket();
    anyAddress.BindToAddress();  // bound only, never listening
    EXPECT_EQ(anyAddress.IP, "0.0.0.0");
    EXPECT_GT(anyAddress.Port, 0);

    TLmSocketHandle loopback;
    loopback.IP = "127.0.0.1";
    loopback.OpenNewSocket();
    loopback.BindToAddress();
    EXPECT_EQ(loopback.IP, "127.0.0.1");
    EXPECT_GT(loopback.Port, 0);
    EXPECT_TRUE(loopback.IsOpen());
}

TEST(SocketHandleTest, BindingToATakenPortRaises)
{
    const auto taken = ListenOnLoopback();
    TLmSocketHandle second;
    second.IP = "127.0.0.1";
    second.Port = taken->Port;
    second.OpenNewSocket();
    try {
        second.BindToAddress();
        FAIL() << "no exception";
    } catch (const ELmCouldNotBindSocket& error) {
        EXPECT_STREQ(error.what(), "Could not bind socket. Address and port are already in use.");
    }
}

TEST(SocketHandleTest, PortRangeFailuresNameTheRange)
{
    const auto taken = ListenOnLoopback();
    TLmSocketHandle reversed;
    reversed.ClientPortMin = 5;
    reversed.ClientPortMax = 3;
    reversed.OpenNewSocket();
    try {
        reversed.BindToAddress();
        FAIL() << "no exception";
    } catch (const ELmInvalidPortRange& error) {
        EXPECT_STREQ(error.what(), "Invalid Port Range (5 - 3)");
    }

    TLmSocketHandle full;
    full.IP = "127.0.0.1";
    full.ClientPortMin = taken->Port;
    full.ClientPortMax = taken->Port;
    full.OpenNewSocket();
    const std::string port = std::to_string(taken->Port);
    try {
        full.BindToAddress();
        FAIL() << "no exception";
    } catch (const ELmCanNotBindPortInRange& error) {
        EXPECT_EQ(error.what(), "Can not bind in port range (" + port + " - " + port + ")");
    }
}

TEST(SocketHandleTest, AcceptFillsLocalAndPeerAddress)
{
    const auto listening = ListenOnLoopback();
    RawClient client(listening->Port);
    TLmSocketHandle accepted;
    ASSERT_TRUE(accepted.AcceptOn(*listening));
    EXPECT_TRUE(accepted.IsOpen());
    EXPECT_EQ(accepted.IP, "127.0.0.1");
    EXPECT_EQ(accepted.Port, listening->Port);
    EXPECT_EQ(accepted.RemoteIP, "127.0.0.1");
    EXPECT_EQ(accepted.RemotePort, client.LocalPort());

    // Closing keeps the addresses; resetting clears them.
    accepted.CloseBindingSocket();
    EXPECT_FALSE(accepted.IsOpen());
    EXPECT_EQ(accepted.RemotePort, client.LocalPort());
    accepted.ResetBinding(true);
    EXPECT_EQ(accepted.OsHandle(), -1);
    EXPECT_EQ(accepted.IP, "");
    EXPECT_EQ(accepted.RemoteIP, "");
    EXPECT_EQ(accepted.RemotePort, 0);
}

TEST(SocketHandleTest, AcceptOnAListeningSocketClosedByAnotherThreadReturnsFalse)
{
    const auto listening = ListenOnLoopback();
    TLmSocketHandle accepted;
    auto acceptResult = std::async(std::launch::async, [&] { return accepted.AcceptOn(*listening); });
    // The accept is blocked (no client); closing from here must end it.
    ASSERT_EQ(acceptResult.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    listening->CloseBindingSocket();
    ASSERT_EQ(acceptResult.wait_for(kDeadline), std::future_status::ready);
    EXPECT_FALSE(acceptResult.get());
    EXPECT_FALSE(accepted.IsOpen());

    // And on one closed before the call.
    EXPECT_FALSE(accepted.AcceptOn(*listening));
}

TEST(SocketHandleTest, ReadableWithinOnAClosedBindingRaises)
{
    const auto listening = ListenOnLoopback();
    RawClient client(listening->Port);
    TLmSocketHandle accepted;
    ASSERT_TRUE(accepted.AcceptOn(*listening));
    accepted.CloseBindingSocket();
    try {
        accepted.ReadableWithin(0);
        FAIL() << "no exception";
    } catch (const ELmConnClosedGracefully& error) {
        EXPECT_STREQ(error.what(), "Connection Closed Gracefully.");
    }
}

TEST(SocketHandleTest, ClosingFromAnotherThreadWakesABlockedWaitAndThenReleasesTheDescriptor)
{
    const auto listening = ListenOnLoopback();
    RawClient client(listening->Port);
    TLmSocketHandle accepted;
    ASSERT_TRUE(accepted.AcceptOn(*listening));
    const int descriptor = accepted.OsHandle();

    // SelectSocket, not ReadableWithin: if the close wins the race to the
    // wait, the outcome is the same.
    auto waitResult = std::async(std::launch::async, [&] { return accepted.SelectSocket(kTimeoutInfinite); });
    ASSERT_EQ(waitResult.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    accepted.CloseBindingSocket();
    ASSERT_EQ(waitResult.wait_for(kDeadline), std::future_status::ready);
    EXPECT_TRUE(waitResult.get());  // ready: the next receive reports the close

    // The descriptor was closed by the waiting call on its way out, not before.
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(accepted.OsHandle(), descriptor);
    EXPECT_TRUE(client.WaitForClose());
}

TEST(SocketHandleTest, SendAndReceiveAfterCloseFailWithoutTouchingTheDescriptor)
{
    const auto listening = ListenOnLoopback();
    RawClient client(listening->Port);
    TLmSocketHandle accepted;
    ASSERT_TRUE(accepted.AcceptOn(*listening));
    accepted.CloseBindingSocket();
    char byte = 0;
    EXPECT_EQ(accepted.Receive(&byte, 1), -1);
    EXPECT_EQ(TLmStack::LastSocketError(), 10058);
    EXPECT_EQ(accepted.Send("x", 1), -1);
    EXPECT_EQ(TLmStack::LastSocketError(), 10058);
}

// ---- Shared stack and components ----------------------------------------------------------------

TEST(SharedStackTest, LivesWhileItHasUsers)
{
    const int before = StackUsers();
    {
        TLmStackUser first;
        TLmStackUser second;
        EXPECT_EQ(StackUsers(), before + 2);
        EXPECT_EQ(SharedStack(), &first.Stack());
        EXPECT_EQ(&first.Stack(), &second.Stack());
    }
    EXPECT_EQ(StackUsers(), before);
    if (before == 0) {
        EXPECT_EQ(SharedStack(), nullptr);
    }
}

class StatusComponent : public TLmComponent {
public:
    using TLmComponent::DoStatus;
};

TEST(ComponentTest, StatusTextIsFilledAndWorkIsReportedForTheOutermostPairOnly)
{
    StatusComponent component;
    std::vector<std::string> seen;
    component.OnStatus = [&](TLmComponent&, TLmStatus, const std::string& text) { seen.push_back(text); };
    component.OnWorkBegin = [&](TLmComponent&, TWorkMode, std::int64_t total) {
        seen.push_back("begin " + std::to_string(total));
    };
    component.OnWork = [&](TLmComponent&, TWorkMode, std::int64_t count) {
        seen.push_back("work " + std::to_string(count));
    };
    component.OnWorkEnd = [&](TLmComponent&, TWorkMode) { seen.push_back("end"); };

    component.DoStatus(TLmStatus::hsResolving, "example.org");
    component.DoStatus(TLmStatus::hsDisconnected);
    component.DoWork(TWorkMode::wmRead, 5);  // outside any pair: nothing
    component.BeginWork(TWorkMode::wmRead, 100);
    component.BeginWork(TWorkMode::wmRead, 7);
    component.DoWork(TWorkMode::wmRead, 10);
    component.DoWork(TWorkMode::wmRead, 20);
    component.EndWork(TWorkMode::wmRead);
    component.EndWork(TWorkMode::wmRead);
    component.DoWork(TWorkMode::wmRead, 1);

    EXPECT_THAT(seen, ElementsAre("Resolving hostname example.org.", "Disconnected.", "begin 100", "work 10",
                                  "work 30", "end"));
}

}  // namespace
}  // namespace lumarind::test
