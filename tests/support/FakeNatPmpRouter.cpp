/*
 * Runs a NAT-PMP responder on a UDP socket of its own. The constructor binds a random loopback
 * address and starts a thread in serve, which polls the socket, answers each datagram through
 * answer and stops once the destructor sets ending_. The settings are atomics and the recorded
 * requests sit under lock_, so tests change and read them while the thread runs.
 */
#include "FakeNatPmpRouter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

#include "WaitUntil.h"

namespace lumarind::test {

namespace {

constexpr std::uint16_t kNatPmpPort = 5351;
constexpr int kPollMilliseconds = 20;  // how soon the thread sees that the fake goes
constexpr int kAttempts = 100;
constexpr unsigned char kAnswerBit = 128;

// Writes the low `bytes` bytes of value, most significant first: 4711 over 4 bytes gives 00 00 12
// 67.
void putBigEndian(unsigned char* at, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        at[i] = static_cast<unsigned char>(value & 0xFF);
}

// Reads `bytes` bytes most significant first, the inverse of putBigEndian.
std::uint32_t bigEndian(const unsigned char* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

}  // namespace

FakeNatPmpRouter::FakeNatPmpRouter()
{
    SetExternalAddress("198.51.100.23");
    std::random_device random;
    std::uniform_int_distribution<std::uint32_t> host(0x7F010001u, 0x7FFFFFFEu);  // 127.1.0.1 and up
    for (int attempt = 0; attempt < kAttempts && !socket_.valid(); ++attempt) {
        UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kNatPmpPort);
        address.sin_addr.s_addr = htonl(host(random));
        if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            // Another fake holds this address, so another is tried; any other bind error is final.
            if (errno == EADDRINUSE)
                continue;
            throw std::runtime_error("the fake NAT-PMP router cannot bind");
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        address_ = text;
        // The socket is kept only after a successful bind, which also ends the loop.
        socket_ = std::move(socket);
    }
    if (!socket_.valid())
        throw std::runtime_error("the fake NAT-PMP router found no free address");
    thread_ = std::thread([this] { serve(); });
}

FakeNatPmpRouter::~FakeNatPmpRouter()
{
    // The thread sees this within one poll of kPollMilliseconds, so join waits about that long
    // plus at most one answer.
    ending_ = true;
    thread_.join();
}

void FakeNatPmpRouter::SetExternalAddress(const std::string& address)
{
    in_addr parsed{};
    ::inet_pton(AF_INET, address.c_str(), &parsed);
    externalAddress_ = parsed.s_addr;
}

std::vector<FakeNatPmpRouter::Request> FakeNatPmpRouter::MappingRequests() const
{
    const std::lock_guard guard(lock_);
    return requests_;
}

bool FakeNatPmpRouter::WaitForMappingRequests(std::size_t count) const
{
    return WaitUntil([&] { return MappingRequests().size() >= count; });
}

void FakeNatPmpRouter::serve()
{
    while (!ending_) {
        pollfd socket{socket_.get(), POLLIN, 0};
        if (::poll(&socket, 1, kPollMilliseconds) <= 0)
            continue;
        unsigned char request[64];
        sockaddr_in client{};
        socklen_t clientSize = sizeof client;
        const ssize_t size = ::recvfrom(socket_.get(), request, sizeof request, 0,
                                        reinterpret_cast<sockaddr*>(&client), &clientSize);
        // Datagrams under 2 bytes have no opcode and are dropped; a silent fake still reads each
        // datagram but neither answers nor records it.
        if (size >= 2 && !silent_)
            answer(request, static_cast<std::size_t>(size), &client, clientSize);
    }
}

void FakeNatPmpRouter::answer(const unsigned char* request, std::size_t size, const void* client, unsigned clientSize)
{
    // Version, opcode | 128, result code, seconds since the router started, then the answer.
    unsigned char reply[16] = {0, static_cast<unsigned char>(request[1] | kAnswerBit)};
    putBigEndian(reply + 4, 4711, 4);
    std::size_t replySize = 12;
    // Opcode 0 asks for the outside address and gets a 12-byte reply.
    if (request[1] == 0) {
        const std::uint32_t address = externalAddress_;
        std::memcpy(reply + 8, &address, 4);  // already in network order
    } else if ((request[1] == 1 || request[1] == 2) && size >= 12) {
        Request mapping{request[1], static_cast<int>(bigEndian(request + 4, 2)),
                        static_cast<int>(bigEndian(request + 6, 2)), bigEndian(request + 8, 4)};
        {
            const std::lock_guard guard(lock_);
            requests_.push_back(mapping);
        }
        // Lifetime 0 removes a mapping: it succeeds and reports public port 0, whatever
        // RefuseMappings and SetMappedPort set.
        const bool removal = mapping.lifetime == 0;
        const int publicPort = removal ? 0 : mappedPort_ != 0 ? mappedPort_.load() : mapping.publicPort;
        putBigEndian(reply + 2, removal ? 0 : static_cast<std::uint32_t>(refusal_.load()), 2);
        putBigEndian(reply + 8, static_cast<std::uint32_t>(mapping.privatePort), 2);
        putBigEndian(reply + 10, static_cast<std::uint32_t>(publicPort), 2);
        putBigEndian(reply + 12, mapping.lifetime, 4);
        replySize = 16;
    } else {
        putBigEndian(reply + 2, 5, 2);  // Unsupported opcode
    }
    ::sendto(socket_.get(), reply, replySize, 0, static_cast<const sockaddr*>(client), clientSize);
}

}  // namespace lumarind::test
