/*
 * Implements the fake socket: receives hand out Input from its front, sends append to Sent, and
 * both first go through Fails, which counts successful operations in operations_ and fails every
 * one once FailAfter is reached.
 */
#include "FakeIOHandler.h"

#include <algorithm>
#include <cstring>

#include "tcp/TcpExceptions.h"

namespace lumarind::test {

FakeIOHandler::FakeIOHandler(std::string input) : Input(std::move(input))
{
    OpenHandler();
}

std::string FakeIOHandler::SentText() const
{
    std::string all;
    for (const std::string& piece : Sent)
        all += piece;
    return all;
}

bool FakeIOHandler::WaitReadable(int)
{
    // Also readable when the peer has closed or a failure is due, so the caller goes on to the
    // receive that shows it.
    return !Input.empty() || CloseAfterInput || (FailAfter >= 0 && operations_ >= FailAfter);
}

ssize_t FakeIOHandler::ReceiveBytes(void* memory, std::size_t count)
{
    if (!HandlerConnected())
        throw ELmClosedSocket();
    ++Receives;
    if (Fails())
        return -1;
    // With Input used up this hands out 0 bytes, which reads as the peer's close.
    const std::size_t piece = std::min({count, BytesPerRead, Input.size()});
    std::memcpy(memory, Input.data(), piece);
    Input.erase(0, piece);
    return static_cast<ssize_t>(piece);
}

ssize_t FakeIOHandler::SendBytes(const void* memory, std::size_t count)
{
    if (!HandlerConnected())
        throw ELmClosedSocket();
    if (Fails())
        return -1;
    const std::size_t piece = std::min(count, BytesPerWrite);
    Sent.emplace_back(static_cast<const char*>(memory), piece);
    SentWithMore.push_back(false);
    return static_cast<ssize_t>(piece);
}

ssize_t FakeIOHandler::SendBytesWithMore(const void* memory, std::size_t count)
{
    const ssize_t result = SendBytes(memory, count);
    if (result > 0)
        SentWithMore.back() = true;
    return result;
}

bool FakeIOHandler::Fails()
{
    // Failed operations are not counted: with FailAfter 2 the first two succeed and every later
    // one returns -1.
    if (FailAfter >= 0 && operations_ >= FailAfter) {
        errno = FailErrno;
        return true;
    }
    ++operations_;
    return false;
}

}  // namespace lumarind::test
