#pragma once

#include <cstdint>
#include <mutex>

namespace lumarind {

// Bytes that all request bodies held at one time may take together. A body
// is charged before it is read and released when its request is done.
class BodyBudget {
public:
    // Holds a charge until destroyed.
    class Charge {
    public:
        Charge() = default;
        ~Charge() { Release(); }
        Charge(Charge&& other) noexcept;
        Charge& operator=(Charge&& other) noexcept;
        Charge(const Charge&) = delete;
        Charge& operator=(const Charge&) = delete;
        void Release();

    private:
        friend class BodyBudget;
        Charge(BodyBudget* budget, std::int64_t bytes) : budget_(budget), bytes_(bytes) {}
        BodyBudget* budget_ = nullptr;
        std::int64_t bytes_ = 0;
    };

    // Charges `bytes` when they fit under `limit` with everything charged so
    // far; false (and nothing charged) when they do not.
    bool TryCharge(std::int64_t bytes, std::int64_t limit, Charge& charge);
    std::int64_t InUse() const;

private:
    void Give(std::int64_t bytes);

    mutable std::mutex lock_;
    std::int64_t inUse_ = 0;
};

}  // namespace lumarind
