#pragma once

#include <cstddef>

#include "tcp/TLmSimpleBuffer.h"
#include "tcp/TcpConstants.h"

namespace lumarind {

// The read queue: taking bytes from the front only advances an offset, and
// the live bytes move to the front once PackThreshold bytes have been
// consumed, so reading line after line does not move the rest each time.
class TLmManagedBuffer : public TLmSimpleBuffer {
public:
    std::size_t PackThreshold = kPackThreshold;

    std::size_t ConsumedBytes() const { return begin_; }
    void DropBytes(std::size_t count) override;
};

}  // namespace lumarind
