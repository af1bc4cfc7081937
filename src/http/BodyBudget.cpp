#include "http/BodyBudget.h"

#include <utility>

namespace lumarind {

BodyBudget::Charge::Charge(Charge&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0))
{
}

BodyBudget::Charge& BodyBudget::Charge::operator=(Charge&& other) noexcept
{
    if (this != &other) {
        Release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void BodyBudget::Charge::Release()
{
    if (budget_)
        budget_->Give(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

bool BodyBudget::TryCharge(std::int64_t bytes, std::int64_t limit, Charge& charge)
{
    {
        const std::lock_guard lock(lock_);
        if (bytes > limit - inUse_)
            return false;
        inUse_ += bytes;
    }
    charge = Charge(this, bytes);
    return true;
}

std::int64_t BodyBudget::InUse() const
{
    const std::lock_guard lock(lock_);
    return inUse_;
}

void BodyBudget::Give(std::int64_t bytes)
{
    const std::lock_guard lock(lock_);
    inUse_ -= bytes;
}

}  // namespace lumarind
