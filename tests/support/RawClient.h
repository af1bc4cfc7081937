#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace lumarind::test {

// A plain blocking TCP client on 127.0.0.1 for exact bytes on the wire. Every
// wait has a deadline and throws std::runtime_error when it passes. A
// derived client may carry the bytes in another protocol (TlsRawClient).
class RawClient {
public:
    static constexpr std::chrono::milliseconds kDefaultDeadline{20000};

    explicit RawClient(int port);
    virtual ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void Send(std::string_view bytes);
    // Everything up to the server's close.
    std::string ReadAll(std::chrono::milliseconds deadline = kDefaultDeadline);
    std::string ReadExactly(std::size_t count, std::chrono::milliseconds deadline = kDefaultDeadline);
    // true once the server has closed (end of stream or reset); bytes still
    // arriving are discarded.
    bool WaitForClose(std::chrono::milliseconds deadline = kDefaultDeadline);
    void ShutdownWrite();
    // Closes with a reset (RST) instead of the orderly FIN.
    void Reset();
    void Close();

    int LocalPort() const;
    int Handle() const { return fd_; }

protected:
    // One send of the socket's kind: bytes sent, or -1 with errno.
    virtual long SendSome(const char* bytes, std::size_t size);
    // One receive once the socket is readable: bytes, 0 at the end of the
    // stream, -1 on a reset; -2 when nothing whole has arrived yet.
    virtual long ReceiveReady(char* buffer, std::size_t size);
    // Whether bytes are at hand without waiting for the socket.
    virtual bool Buffered() const { return false; }

private:
    // Bytes received (0 at the end of the stream, -1 on a reset).
    long ReceiveSome(char* buffer, std::size_t size, std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
};

}  // namespace lumarind::test
