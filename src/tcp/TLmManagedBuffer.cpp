#include "tcp/TLmManagedBuffer.h"

namespace lumarind {

void TLmManagedBuffer::DropBytes(std::size_t count)
{
    CheckAvailable(count);
    if (count == Size()) {
        Clear();
    } else {
        begin_ += count;
        if (begin_ >= PackThreshold)
            Pack();
    }
    Removed(count);
}

}  // namespace lumarind
