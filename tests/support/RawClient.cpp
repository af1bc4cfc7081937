#include "RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace lumarind::test {

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error("RawClient: " + what + ": " + std::strerror(errno));
}

}  // namespace

RawClient::RawClient(int port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ == -1)
        Fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        Close();
        errno = error;
        Fail("connect");
    }
}

RawClient::~RawClient()
{
    Close();
}

long RawClient::SendSome(const char* bytes, std::size_t size)
{
    return ::send(fd_, bytes, size, MSG_NOSIGNAL);
}

long RawClient::ReceiveReady(char* buffer, std::size_t size)
{
    const ssize_t received = ::recv(fd_, buffer, size, 0);
    if (received >= 0)
        return received;
    if (errno == ECONNRESET)
        return -1;
    if (errno != EINTR)
        Fail("recv");
    return -2;
}

void RawClient::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const long sent = SendSome(bytes.data(), bytes.size());
        if (sent == -1) {
            if (errno == EINTR)
                continue;
            Fail("send");
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

long RawClient::ReceiveSome(char* buffer, std::size_t size, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("RawClient: deadline passed while reading");
        if (!Buffered()) {
            pollfd fd{fd_, POLLIN, 0};
            const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
            if (ready == -1 && errno != EINTR)
                Fail("poll");
            if (ready <= 0)
                continue;
        }
        const long received = ReceiveReady(buffer, size);
        if (received != -2)
            return received;
    }
}

std::string RawClient::ReadAll(std::chrono::milliseconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::string all;
    char buffer[65536];
    for (;;) {
        const long received = ReceiveSome(buffer, sizeof buffer, until);
        if (received <= 0)
            return all;
        all.append(buffer, static_cast<std::size_t>(received));
    }
}

std::string RawClient::ReadExactly(std::size_t count, std::chrono::milliseconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::string bytes(count, '\0');
    std::size_t have = 0;
    while (have < count) {
        const long received = ReceiveSome(bytes.data() + have, count - have, until);
        if (received <= 0)
            throw std::runtime_error("RawClient: closed after " + std::to_string(have) + " bytes");
        have += static_cast<std::size_t>(received);
    }
    return bytes;
}

bool RawClient::WaitForClose(std::chrono::milliseconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    char buffer[65536];
    try {
        while (ReceiveSome(buffer, sizeof buffer, until) > 0) {
        }
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void RawClient::ShutdownWrite()
{
    ::shutdown(fd_, SHUT_WR);
}

void RawClient::Reset()
{
    const linger abortive{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    Close();
}

void RawClient::Close()
{
    if (fd_ != -1)
        ::close(fd_);
    fd_ = -1;
}

int RawClient::LocalPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace lumarind::test
