#pragma once

#include <mutex>
#include <string>
#include <utility>

namespace lumarind {

// The address a phone is sent to, the gallery's, as the album service last
// worked it out: published by the driving thread when the address or the
// album page changes, read by connection threads. Empty until then.
class GalleryAddressSnapshot {
public:
    std::string Current() const
    {
        const std::lock_guard guard(lock_);
        return address_;
    }
    void Publish(std::string address)
    {
        const std::lock_guard guard(lock_);
        address_ = std::move(address);
    }

private:
    mutable std::mutex lock_;
    std::string address_;
};

}  // namespace lumarind
