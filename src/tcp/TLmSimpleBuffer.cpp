#include "tcp/TLmSimpleBuffer.h"

#include <algorithm>
#include <cstring>

#include "tcp/TcpExceptions.h"

namespace lumarind {

namespace {

// The first block is big enough for a request's or an answer's header, so a
// buffer that fills line by line does not grow in small steps.
constexpr std::size_t kMinimumCapacity = 4096;

}  // namespace

void TLmSimpleBuffer::Append(const void* bytes, std::size_t count)
{
    if (count == 0)
        return;
    std::memcpy(PrepareAppend(count), bytes, count);
    CommitAppend(count);
}

char* TLmSimpleBuffer::PrepareAppend(std::size_t count)
{
    if (capacity_ - end_ < count) {
        const std::size_t live = Size();
        if (capacity_ - live >= count) {
            Pack();
        } else {
            const std::size_t capacity = std::max({capacity_ * 2, live + count, kMinimumCapacity});
            auto data = std::make_unique_for_overwrite<char[]>(capacity);
            if (live > 0)
                std::memcpy(data.get(), Memory(), live);
            data_ = std::move(data);
            capacity_ = capacity;
            begin_ = 0;
            end_ = live;
        }
    }
    return data_.get() + end_;
}

std::string TLmSimpleBuffer::TakeBytes(std::size_t count)
{
    CheckAvailable(count);
    std::string bytes(Memory(), count);
    DropBytes(count);
    return bytes;
}

void TLmSimpleBuffer::DropBytes(std::size_t count)
{
    CheckAvailable(count);
    begin_ += count;
    Pack();
    Removed(count);
}

void TLmSimpleBuffer::Clear()
{
    begin_ = 0;
    end_ = 0;
}

void TLmSimpleBuffer::CheckAvailable(std::size_t count) const
{
    if (count > Size())
        throw ELmNotEnoughDataInBuffer();
}

void TLmSimpleBuffer::Removed(std::size_t count)
{
    if (OnBytesRemoved)
        OnBytesRemoved(*this, count);
}

void TLmSimpleBuffer::Pack()
{
    const std::size_t live = Size();
    if (begin_ > 0 && live > 0)
        std::memmove(data_.get(), Memory(), live);
    begin_ = 0;
    end_ = live;
}

}  // namespace lumarind
