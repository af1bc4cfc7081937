#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/UniqueFd.h"

namespace lumarind::test {

// A home router's NAT-PMP side. NAT-PMP has a fixed port (5351), so each
// fake takes an address of its own in 127.0.0.0/8 (never 127.0.0.1), picked
// at random until a free one is found: fakes of tests that run at once stay
// apart. Answers public-address and mapping requests as a router does and
// records the mapping requests.
class FakeNatPmpRouter {
public:
    struct Request {
        int opcode = 0;  // 1 UDP, 2 TCP
        int privatePort = 0;
        int publicPort = 0;
        std::uint32_t lifetime = 0;
    };

    FakeNatPmpRouter();
    ~FakeNatPmpRouter();
    FakeNatPmpRouter(const FakeNatPmpRouter&) = delete;
    FakeNatPmpRouter& operator=(const FakeNatPmpRouter&) = delete;

    // Where NAT-PMP is pointed in the tests (LUMARIND_TEST_NATPMP_GATEWAY).
    const std::string& Address() const { return address_; }

    // The outside address it reports ("198.51.100.23" at first).
    void SetExternalAddress(const std::string& address);
    // The outside port it gives every mapping, in place of the one asked for.
    void SetMappedPort(int port) { mappedPort_ = port; }
    // Mapping requests get this result code (2: Not Authorized/Refused).
    void RefuseMappings(int resultCode) { refusal_ = resultCode; }
    // Takes requests and answers none.
    void KeepSilent() { silent_ = true; }

    std::vector<Request> MappingRequests() const;
    bool WaitForMappingRequests(std::size_t count) const;

private:
    void serve();
    void answer(const unsigned char* request, std::size_t size, const void* client, unsigned clientSize);

    UniqueFd socket_;
    std::string address_;
    std::atomic<std::uint32_t> externalAddress_;
    std::atomic<int> mappedPort_{0};
    std::atomic<int> refusal_{0};
    std::atomic<bool> silent_{false};
    std::atomic<bool> ending_{false};
    mutable std::mutex lock_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace lumarind::test
