#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace lumarind::test {

// A plain blocking TCP client on 127.0.0.1 for exact bytes on the wire. Every
// wait has a deadline and throws std::runtime_error when it passes.
class RawClient {
public:
    static constexpr std::chrono::milliseconds kDefaultDeadline{20000};

    explicit RawClient(int port);
    ~RawClient();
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

private:
    // Bytes received (0 at the end of the stream, -1 on a reset).
    long ReceiveSome(char* buffer, std::size_t size, std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
};

}  // namespace lumarind::test
