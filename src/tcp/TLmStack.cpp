#include "tcp/TLmStack.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "tcp/TcpExceptions.h"
#include "tcp/TcpConstants.h"
#include "tcp/TcpTexts.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {

std::mutex StackLock;
int stackUsers = 0;
std::unique_ptr<TLmStack> sharedStack;

// Repeats a call that a signal interrupted, so that a stray signal never ends
// an accept, receive or send as if the socket had failed.
template <class Call>
auto RetryOnInterrupt(Call&& call)
{
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

sockaddr_in MakeAddress(const std::string& ip, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (ip.empty()) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else {
        const auto bytes = TLmStack::TextToAddress(ip);
        std::memcpy(&address.sin_addr, bytes.data(), bytes.size());
    }
    return address;
}

void ReadAddress(const sockaddr_in& address, std::string& ip, int& port)
{
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &address.sin_addr, bytes.size());
    ip = TLmStack::AddressToText(bytes);
    port = ntohs(address.sin_port);
}

// Only plain decimal digits count as a number in an address or service text.
bool ParseDecimal(std::string_view text, std::uint64_t limit, std::uint64_t& value)
{
    if (text.empty() || text.size() > 10)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value <= limit;
}

short ReadyMask(short revents, short wanted)
{
    return static_cast<short>(revents & (wanted | POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace

// ---- Shared stack ---------------------------------------------------------------------

TLmStackUser::TLmStackUser()
{
    const std::lock_guard lock(StackLock);
    if (stackUsers++ == 0)
        sharedStack = std::make_unique<TLmStack>();
    stack_ = sharedStack.get();
}

TLmStackUser::~TLmStackUser()
{
    const std::lock_guard lock(StackLock);
    if (--stackUsers == 0)
        sharedStack.reset();
}

TLmStack* SharedStack()
{
    const std::lock_guard lock(StackLock);
    return sharedStack.get();
}

int StackUsers()
{
    const std::lock_guard lock(StackLock);
    return stackUsers;
}

// ---- Machine addresses ------------------------------------------------------------------

std::vector<std::string> TLmStack::MachineAddresses() const
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
                continue;
            if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
                continue;
            sockaddr_in address{};
            std::memcpy(&address, entry->ifa_addr, sizeof address);
            std::string ip;
            int port = 0;
            ReadAddress(address, ip, port);
            addresses.push_back(std::move(ip));
        }
        ::freeifaddrs(list);
    }
    if (addresses.empty())
        addresses.emplace_back("127.0.0.1");
    return addresses;
}

std::string TLmStack::MachineAddress() const
{
    return MachineAddresses().front();
}

std::string TLmStack::LocalHostName() const
{
    char name[kHostNameBufferSize] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        CheckSocketResult(-1);
    return name;
}

// ---- Socket calls ---------------------------------------------------------------------------

int TLmStack::NewSocket(int family, int type, int protocol) const
{
    // Sockets must not leak into the scripts and viewers the program starts.
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

int TLmStack::AllocateStreamSocket(int type, int protocol) const
{
    const int socket = NewSocket(AF_INET, type, protocol);
    if (socket == -1)
        throw ELmInvalidSocket();
    return socket;
}

int TLmStack::AcceptSocket(int listeningSocket, std::string& peerIP, int& peerPort) const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int socket = RetryOnInterrupt([&] {
        length = sizeof address;
        return ::accept4(listeningSocket, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    });
    if (socket != -1)
        ReadAddress(address, peerIP, peerPort);
    return socket;
}

int TLmStack::BindSocket(int socket, int family, const std::string& ip, int port) const
{
    sockaddr_in address = MakeAddress(ip, port);
    address.sin_family = static_cast<sa_family_t>(family);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

int TLmStack::ConnectSocket(int socket, int family, const std::string& ip, int port) const
{
    sockaddr_in address = MakeAddress(ip, port);
    address.sin_family = static_cast<sa_family_t>(family);
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

int TLmStack::ListenSocket(int socket, int backlog) const
{
    return ::listen(socket, backlog);
}

ssize_t TLmStack::RecvSocket(int socket, void* memory, int flags, std::size_t length) const
{
    return RetryOnInterrupt([&] { return ::recv(socket, memory, length, flags); });
}

ssize_t TLmStack::SendSocket(int socket, const void* memory, int flags, std::size_t length) const
{
    return RetryOnInterrupt([&] { return ::send(socket, memory, length, flags | MSG_NOSIGNAL); });
}

namespace {
thread_local bool pipeSignalHeldBack = false;
}  // namespace

void TLmStack::HoldBackPipeSignalOnThisThread()
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pipeSignalHeldBack = pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr) == 0;
}

ssize_t TLmStack::SendFileSocket(int socket, int fileHandle, std::int64_t offset, std::size_t length) const
{
    if (pipeSignalHeldBack) {
        off_t position = offset;
        return RetryOnInterrupt([&] { return ::sendfile(socket, fileHandle, &position, length); });
    }
    // sendfile has no MSG_NOSIGNAL: hold SIGPIPE back for this call and
    // swallow the one a vanished peer raises (also when the call still
    // reports the bytes it sent before the peer went).
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    off_t position = offset;
    const ssize_t sent = RetryOnInterrupt([&] { return ::sendfile(socket, fileHandle, &position, length); });
    const int error = errno;
    if (sigismember(&previous, SIGPIPE) == 0) {
        const timespec noWait{};
        RetryOnInterrupt([&] { return ::sigtimedwait(&pipeSignal, nullptr, &noWait); });
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return sent;
}

int TLmStack::SetSocketOption(int socket, int level, int option, int value) const
{
    return ::setsockopt(socket, level, option, &value, sizeof value);
}

int TLmStack::SetSendTimeout(int socket, int milliseconds) const
{
    timeval limit{milliseconds / 1000, static_cast<suseconds_t>(milliseconds % 1000) * 1000};
    return ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

int TLmStack::ShutdownSocket(int socket, int how) const
{
    return ::shutdown(socket, how);
}

int TLmStack::CloseSocketHandle(int socket) const
{
    // Linux releases the descriptor even when close reports EINTR, so it is
    // never repeated.
    return ::close(socket);
}

// ---- Readiness waits ------------------------------------------------------------------------

namespace {

// poll() that resumes after a signal with the time that is left.
int PollFor(pollfd* fds, nfds_t count, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    if (timeoutMs == kTimeoutInfinite)
        return RetryOnInterrupt([&] { return ::poll(fds, count, -1); });
    timeoutMs = std::max(timeoutMs, 0);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready != -1 || errno != EINTR)
            return ready;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
}

}  // namespace

int TLmStack::WaitSockets(std::vector<int>* readList, std::vector<int>* writeList, int timeoutMs,
                          std::vector<int>* errorList) const
{
    struct ListSpec {
        std::vector<int>* list;
        short events;
    };
    const std::array<ListSpec, 3> lists{{{readList, POLLIN}, {writeList, POLLOUT}, {errorList, POLLPRI}}};
    std::vector<pollfd> fds;
    for (const auto& spec : lists) {
        if (spec.list == nullptr)
            continue;
        if (spec.list->size() > kMaxWaitSetSize)
            throw ELmStackSetSizeExceeded();
        for (const int socket : *spec.list)
            fds.push_back({socket, spec.events, 0});
    }
    const int result = PollFor(fds.data(), fds.size(), timeoutMs);
    if (result == -1)
        return -1;
    int readyCount = 0;
    std::size_t index = 0;
    for (const auto& spec : lists) {
        if (spec.list == nullptr)
            continue;
        std::vector<int> ready;
        for (std::size_t i = 0; i < spec.list->size(); ++i, ++index) {
            if (ReadyMask(fds[index].revents, spec.events) != 0)
                ready.push_back(fds[index].fd);
        }
        readyCount += static_cast<int>(ready.size());
        *spec.list = std::move(ready);
    }
    return readyCount;
}

int TLmStack::WaitReadable(int socket, int timeoutMs) const
{
    pollfd fd{socket, POLLIN, 0};
    const int result = PollFor(&fd, 1, timeoutMs);
    if (result <= 0)
        return result;
    return ReadyMask(fd.revents, POLLIN) != 0 ? 1 : 0;
}

// ---- Addresses of a socket ------------------------------------------------------------------

void TLmStack::LocalAddressOf(int socket, std::string& ip, int& port) const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    CheckSocketResult(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length));
    ReadAddress(address, ip, port);
}

void TLmStack::PeerAddressOf(int socket, std::string& ip, int& port) const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    CheckSocketResult(::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length));
    ReadAddress(address, ip, port);
}

// ---- Names ------------------------------------------------------------------------------------

std::string TLmStack::HostByName(const std::string& name) const
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        ThrowSocketError(kWsaHostNotFound);
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    std::string ip;
    int port = 0;
    ReadAddress(address, ip, port);
    return ip;
}

std::string TLmStack::HostByAddress(const std::string& ip) const
{
    const sockaddr_in address = MakeAddress(ip, 0);
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, nullptr,
                      0, NI_NAMEREQD) != 0)
        ThrowSocketError(kWsaHostNotFound);
    return host;
}

int TLmStack::ServiceByName(const std::string& name) const
{
    std::uint64_t number = 0;
    if (ParseDecimal(name, 65535, number))
        return static_cast<int>(number);
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    if (::getservbyname_r(name.c_str(), "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return ntohs(static_cast<std::uint16_t>(found->s_port));
    throw ELmInvalidServiceName(Format(tcp_texts::kInvalidServiceName, {name}));
}

std::string TLmStack::LookUpHost(const std::string& name) const
{
    if (SameText(name, "LOCALHOST"))
        return "127.0.0.1";
    if (IsIPv4Text(name))
        return name;
    return HostByName(name);
}

// ---- Byte order and address texts ----------------------------------------------------------------

std::uint16_t TLmStack::HostToNetwork(std::uint16_t value) { return htons(value); }
std::uint32_t TLmStack::HostToNetwork(std::uint32_t value) { return htonl(value); }
std::uint16_t TLmStack::NetworkToHost(std::uint16_t value) { return ntohs(value); }
std::uint32_t TLmStack::NetworkToHost(std::uint32_t value) { return ntohl(value); }

std::string TLmStack::AddressToText(const std::array<std::uint8_t, 4>& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(bytes[i]);
    }
    return text;
}

std::array<std::uint8_t, 4> TLmStack::TextToAddress(const std::string& text)
{
    const TLmIPv4Parse parsed = ParseIPv4(text);
    if (!parsed.Valid)
        throw ELmInvalidIPAddress(Format(tcp_texts::kInvalidIPAddress, {text}));
    return parsed.Bytes;
}

TLmIPv4Parse TLmStack::ParseIPv4(std::string_view text)
{
    // Cut at the first three dots; the last part keeps whatever follows.
    std::vector<std::string_view> parts;
    while (parts.size() < 3) {
        const auto dot = text.find('.');
        if (dot == std::string_view::npos)
            break;
        parts.push_back(text.substr(0, dot));
        text.remove_prefix(dot + 1);
    }
    parts.push_back(text);

    const std::uint64_t limits[4][4] = {
        {0xFFFFFFFFu},
        {255, 0xFFFFFF},
        {255, 255, 0xFFFF},
        {255, 255, 255, 255},
    };
    std::uint64_t values[4] = {};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!ParseDecimal(parts[i], limits[parts.size() - 1][i], values[i]))
            return {};
    }

    TLmIPv4Parse result;
    result.Valid = true;
    result.Form = 1;
    auto& b = result.Bytes;
    switch (parts.size()) {
    case 1:
        result.Form = 2;
        for (int i = 0; i < 4; ++i)
            b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(values[0] >> (24 - 8 * i));
        break;
    case 2:
        b = {static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1] >> 16),
             static_cast<std::uint8_t>(values[1] >> 8), static_cast<std::uint8_t>(values[1])};
        result.Class = 1;
        break;
    case 3:
        b = {static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
             static_cast<std::uint8_t>(values[2] >> 8), static_cast<std::uint8_t>(values[2])};
        result.Class = 2;
        break;
    default:
        for (std::size_t i = 0; i < 4; ++i)
            b[i] = static_cast<std::uint8_t>(values[i]);
        result.Class = b[0] < 128 ? 1 : b[0] < 192 ? 2 : b[0] < 224 ? 3 : b[0] < 240 ? 4 : 5;
        break;
    }
    return result;
}

bool TLmStack::IsIPv4Text(std::string_view text)
{
    return ParseIPv4(text).Valid;
}

// ---- Errors -------------------------------------------------------------------------------------------

int TLmStack::LastSocketError()
{
    return SocketErrorCodeOf(errno);
}

int TLmStack::SocketErrorCodeOf(int errnoValue)
{
    switch (errnoValue) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES:
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN:
    case EPIPE: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    default: return errnoValue;  // below 10000, so it never passes for a listed number
    }
}

std::string_view TLmStack::SocketErrorTableText(int code)
{
    std::string_view text;
    for (const auto& entry : tcp_texts::kSocketErrorTexts) {
        if (entry.code == code)
            text = entry.text;
    }
    return text;
}

std::string TLmStack::SocketErrorText(int code)
{
    return Format(tcp_texts::kSocketError, {code, SocketErrorTableText(code)});
}

bool TLmStack::CheckSocketResult(long result, std::initializer_list<int> ignored)
{
    if (result != -1)
        return false;
    const int code = LastSocketError();
    if (std::find(ignored.begin(), ignored.end(), code) != ignored.end())
        return true;
    ThrowSocketError(code);
}

void TLmStack::ThrowSocketError(int code)
{
    throw ELmSocketError(code, SocketErrorText(code));
}

}  // namespace lumarind
