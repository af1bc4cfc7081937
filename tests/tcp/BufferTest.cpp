#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tcp/TcpExceptions.h"
#include "tcp/TLmManagedBuffer.h"
#include "tcp/TLmSimpleBuffer.h"

namespace lumarind::test {
namespace {

TEST(SimpleBufferTest, TakesFromTheFrontAndMovesTheRestForward)
{
    TLmSimpleBuffer buffer;
    std::vector<std::size_t> removed;
    buffer.OnBytesRemoved = [&](TLmSimpleBuffer&, std::size_t count) { removed.push_back(count); };
    buffer.Append("hello world", 11);
    EXPECT_EQ(buffer.TakeBytes(6), "hello ");
    EXPECT_EQ(std::string(buffer.Memory(), buffer.Size()), "world");
    buffer.DropBytes(5);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(removed, (std::vector<std::size_t>{6, 5}));
}

TEST(SimpleBufferTest, TakingMoreThanHeldRaisesAndRemovesNothing)
{
    TLmManagedBuffer queue;
    TLmSimpleBuffer simple;
    for (TLmSimpleBuffer* buffer : {static_cast<TLmSimpleBuffer*>(&queue), &simple}) {
        buffer->Append("abc", 3);
        try {
            buffer->TakeBytes(4);
            FAIL() << "no exception";
        } catch (const ELmNotEnoughDataInBuffer& error) {
            EXPECT_STREQ(error.what(), "Not enough data in buffer.");
        }
        EXPECT_THROW(buffer->DropBytes(4), ELmNotEnoughDataInBuffer);
        EXPECT_EQ(buffer->Size(), 3u);
    }
}

TEST(ManagedBufferTest, PacksOnlyAfterThresholdConsumedBytes)
{
    TLmManagedBuffer queue;
    std::string bytes(40000, 'a');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    queue.Append(bytes.data(), bytes.size());
    const char* start = queue.Memory();

    queue.DropBytes(20000);
    EXPECT_EQ(queue.ConsumedBytes(), 20000u);
    EXPECT_EQ(queue.Memory(), start + 20000);  // nothing moved
    queue.DropBytes(12767);
    EXPECT_EQ(queue.ConsumedBytes(), 32767u);

    queue.DropBytes(1);  // 32768 consumed: the live bytes go to the front
    EXPECT_EQ(queue.ConsumedBytes(), 0u);
    EXPECT_EQ(queue.Memory(), start);
    EXPECT_EQ(std::string(queue.Memory(), queue.Size()), bytes.substr(32768));

    queue.DropBytes(queue.Size());
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_EQ(queue.ConsumedBytes(), 0u);
}

TEST(ManagedBufferTest, AppendsAtTheEndWhileBytesAreConsumed)
{
    TLmManagedBuffer queue;
    queue.Append("line one\n", 9);
    queue.DropBytes(5);
    queue.Append("line two\n", 9);
    EXPECT_EQ(std::string(queue.Memory(), queue.Size()), "one\nline two\n");
}

}  // namespace
}  // namespace lumarind::test
