#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace lumarind {

// A growable block of contiguous bytes used as a queue: bytes are appended at
// the end and taken from the front. Memory is not cleared when it grows, and
// a receive can write straight into the free room (PrepareAppend and
// CommitAppend), so no byte is copied twice.
class TLmSimpleBuffer {
public:
    TLmSimpleBuffer() = default;
    virtual ~TLmSimpleBuffer() = default;
    TLmSimpleBuffer(const TLmSimpleBuffer&) = delete;
    TLmSimpleBuffer& operator=(const TLmSimpleBuffer&) = delete;

    // Told how many bytes DropBytes (or TakeBytes) removed.
    std::function<void(TLmSimpleBuffer& buffer, std::size_t count)> OnBytesRemoved;

    std::size_t Size() const { return end_ - begin_; }
    const char* Memory() const { return data_.get() + begin_; }

    void Append(const void* bytes, std::size_t count);
    // Room for `count` more bytes at the end; CommitAppend adds those of them
    // that were filled.
    char* PrepareAppend(std::size_t count);
    void CommitAppend(std::size_t count) { end_ += count; }

    // Both raise ELmNotEnoughDataInBuffer when fewer than `count` bytes are held.
    std::string TakeBytes(std::size_t count);
    virtual void DropBytes(std::size_t count);
    void Clear();

protected:
    void CheckAvailable(std::size_t count) const;
    void Removed(std::size_t count);
    // Moves the live bytes to the front of the block.
    void Pack();

    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;  // offset of the first live byte
    std::size_t end_ = 0;
};

}  // namespace lumarind
