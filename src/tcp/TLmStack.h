#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lumarind {

// Result of ParseIPv4: Form 1 is the dotted form (two, three or four parts),
// Form 2 a single 32-bit number, Form 0 invalid text. Class is the address
// class 1 to 5 (0 when the form does not give one).
struct TLmIPv4Parse {
    bool Valid = false;
    int Form = 0;
    int Class = 0;
    std::array<std::uint8_t, 4> Bytes{};
};

// The only code of the TCP layer that talks to the platform's sockets: IPv4,
// blocking. Calls keep no state between them, so one instance (SharedStack)
// serves every thread. A failing call returns -1 and leaves its error for
// LastSocketError, which reports it as a Windows Sockets number; an
// interrupted call (EINTR) is repeated rather than reported.
class TLmStack {
public:
    // IPv4 addresses of the interfaces that are up, loopback excluded, in the
    // order the system lists them; "127.0.0.1" when there is none.
    std::vector<std::string> MachineAddresses() const;
    std::string MachineAddress() const;
    std::string LocalHostName() const;

    int NewSocket(int family, int type, int protocol) const;
    int AllocateStreamSocket(int type, int protocol) const;  // raises ELmInvalidSocket
    int AcceptSocket(int listeningSocket, std::string& peerIP, int& peerPort) const;
    int BindSocket(int socket, int family, const std::string& ip, int port) const;
    int ConnectSocket(int socket, int family, const std::string& ip, int port) const;
    int ListenSocket(int socket, int backlog) const;
    ssize_t RecvSocket(int socket, void* memory, int flags, std::size_t length) const;
    // Never raises SIGPIPE: a peer that went away yields an error instead.
    ssize_t SendSocket(int socket, const void* memory, int flags, std::size_t length) const;
    ssize_t SendFileSocket(int socket, int fileHandle, std::int64_t offset, std::size_t length) const;
    // Blocks SIGPIPE on the calling thread for good: a send to a vanished
    // peer then needs no guard of its own (threads of the layer do this).
    static void HoldBackPipeSignalOnThisThread();
    int SetSocketOption(int socket, int level, int option, int value) const;
    int SetSendTimeout(int socket, int milliseconds) const;
    int ShutdownSocket(int socket, int how) const;
    int CloseSocketHandle(int socket) const;

    // Readiness wait over up to kMaxWaitSetSize sockets per list (any list may
    // be null); afterwards each list holds only its ready sockets. Returns the
    // number of ready entries, 0 on time-out, -1 on error. timeoutMs -2 waits
    // without limit.
    int WaitSockets(std::vector<int>* readList, std::vector<int>* writeList, int timeoutMs,
                    std::vector<int>* errorList) const;
    // The one-socket form of the wait for reading: 1 ready (also when closed
    // or failed, so that the next call reports it), 0 time-out, -1 error.
    int WaitReadable(int socket, int timeoutMs) const;

    void LocalAddressOf(int socket, std::string& ip, int& port) const;  // raises
    void PeerAddressOf(int socket, std::string& ip, int& port) const;   // raises

    // First IPv4 address of a host name; raises ELmSocketError 11001 when none.
    std::string HostByName(const std::string& name) const;
    std::string HostByAddress(const std::string& ip) const;
    // Port of a service name or decimal number; raises ELmInvalidServiceName.
    int ServiceByName(const std::string& name) const;
    // "LOCALHOST" in any case is 127.0.0.1, an address text is itself,
    // anything else is looked up.
    std::string LookUpHost(const std::string& name) const;

    static std::uint16_t HostToNetwork(std::uint16_t value);
    static std::uint32_t HostToNetwork(std::uint32_t value);
    static std::uint16_t NetworkToHost(std::uint16_t value);
    static std::uint32_t NetworkToHost(std::uint32_t value);

    static std::string AddressToText(const std::array<std::uint8_t, 4>& bytes);
    // Raises ELmInvalidIPAddress for text that ParseIPv4 does not accept.
    static std::array<std::uint8_t, 4> TextToAddress(const std::string& text);
    static TLmIPv4Parse ParseIPv4(std::string_view text);
    static bool IsIPv4Text(std::string_view text);

    // Error number (Windows Sockets) of the calling thread's last failed call.
    static int LastSocketError();
    static int SocketErrorCodeOf(int errnoValue);
    static std::string SocketErrorText(int code);
    // The error table's text of the number alone ("Too many open files.").
    static std::string_view SocketErrorTableText(int code);
    // false when result is not -1; true when the failure's number is one of
    // `ignored`; otherwise raises ELmSocketError.
    static bool CheckSocketResult(long result, std::initializer_list<int> ignored = {});
    [[noreturn]] static void ThrowSocketError(int code);
};

// Keeps SharedStack alive while it exists: the first user creates the stack,
// the last one destroys it (under StackLock). Every TLmComponent and every
// binding holds one.
class TLmStackUser {
public:
    TLmStackUser();
    ~TLmStackUser();
    TLmStackUser(const TLmStackUser&) = delete;
    TLmStackUser& operator=(const TLmStackUser&) = delete;

    TLmStack& Stack() const { return *stack_; }

private:
    TLmStack* stack_;
};

// The process-wide stack, or nullptr while no user exists.
TLmStack* SharedStack();
// Number of live TLmStackUser objects.
int StackUsers();

}  // namespace lumarind
