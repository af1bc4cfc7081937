// Connection I/O over the fake stream: every partial read, close and failure
// happens exactly where the test puts it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FakeIOHandler.h"
#include "TempDir.h"
#include "tcp/TcpExceptions.h"
#include "tcp/TLmTCPConnection.h"

namespace lumarind::test {
namespace {

using ::testing::ElementsAre;

// Builds one connection per Feed call. Each call replaces owned_, which destroys the previous
// connection and the fake it owned, so a fake reference from an earlier Feed must not be used
// after the next Feed.
class ConnectionTest : public ::testing::Test {
protected:
    // A fresh connection over a fake holding `input`; returns the fake.
    FakeIOHandler& Feed(std::string input)
    {
        // The reference is taken before the unique_ptr moves into the connection; after the move
        // `fake` is empty, and the object lives on as long as the connection owns it.
        auto fake = std::make_unique<FakeIOHandler>(std::move(input));
        FakeIOHandler& handle = *fake;
        owned_ = std::make_unique<TLmTCPConnection>();
        owned_->SetIOHandler(std::move(fake));
        return handle;
    }
    // Copies the bytes received but not yet returned by a read call, so a test can check what a
    // read left behind.
    std::string Queued() const { return std::string(connection().ReadQueue().Memory(), connection().ReadQueue().Size()); }
    // Dereferences owned_ without a check, so it may only be called after Feed.
    TLmTCPConnection& connection() const { return *owned_; }

private:
    std::unique_ptr<TLmTCPConnection> owned_;
};

// ---- Lines -------------------------------------------------------------------------------------

TEST_F(ConnectionTest, LineEndingsAreRemovedAsTheyShould)
{
    // input is what the fake delivers; line is what ReadLine with the default terminator must
    // return; the text after the first LF must stay queued.
    const struct {
        const char* input;
        const char* line;
    } cases[] = {
        {"abc\r\nrest", "abc"},    // CR LF
        {"abc\nrest", "abc"},      // LF alone
        {"\nrest", ""},            // a lone LF
        {"a\rb\nrest", "a\rb"},    // a CR not right before the LF stays
        {"ab\r\r\nrest", "ab\r"},  // only the one CR before the LF goes
    };
    for (const auto& c : cases) {
        // A fresh connection per case, so no queued bytes carry over between cases.
        Feed(c.input);
        EXPECT_EQ(connection().ReadLine(), c.line) << c.input;
        // The whole input arrives in one receive, so everything after the terminator is still in
        // the read queue.
        EXPECT_EQ(Queued(), "rest");
    }
}

TEST_F(ConnectionTest, TwoLinesInOneReceiveNeedNoSecondReceive)
{
    FakeIOHandler& fake = Feed("GET / HTTP/1.1\r\nHost: a\r\n");
    // Keeps the peer open after its input, so a second receive would find no close to end it; a
    // Receives count of 1 shows the second line came from the queue.
    fake.CloseAfterInput = false;
    EXPECT_EQ(connection().ReadLine(), "GET / HTTP/1.1");
    EXPECT_EQ(connection().ReadLine(), "Host: a");
    EXPECT_EQ(fake.Receives, 1);
}

TEST_F(ConnectionTest, ALineArrivingByteByByteIsFoundOnce)
{
    FakeIOHandler& fake = Feed("hello\r\n");
    fake.BytesPerRead = 1;
    EXPECT_EQ(connection().ReadLine(), "hello");
    // One receive per byte of the 7 in "hello\r\n": the line is returned as soon as the LF
    // arrives, with no further receive.
    EXPECT_EQ(fake.Receives, 7);
}

TEST_F(ConnectionTest, ATerminatorSplitBetweenTwoReceivesIsFound)
{
    FakeIOHandler& fake = Feed("abcENDdef");
    fake.BytesPerRead = 4;  // "abcE" then "NDde"
    // The search for "END" must include bytes already scanned in the first receive; the second
    // receive completes it and no third is made.
    EXPECT_EQ(connection().ReadLine("END"), "abc");
    EXPECT_EQ(fake.Receives, 2);
}

TEST_F(ConnectionTest, TooLongLineRaisesBeforeAnyFurtherReceive)
{
    // 16385 bytes is one more than the 16384 that split mode returns as a whole line; with
    // BytesPerRead 16385, all of them arrive in one receive.
    FakeIOHandler& fake = Feed(std::string(16385, 'x') + "\n");
    fake.BytesPerRead = 16385;
    try {
        connection().ReadLine();
        FAIL() << "no exception";
    } catch (const ELmReadLnMaxLineLengthExceeded& error) {
        EXPECT_STREQ(error.what(), "Max line length exceeded.");
    }
    EXPECT_EQ(fake.Receives, 1);
    // The LF is still in the fake: the length is checked on the queued bytes and raises before
    // another receive.
    EXPECT_EQ(fake.Input, "\n");
}

TEST_F(ConnectionTest, SplitModeReturnsTheFirstMaxLengthBytes)
{
    // The first ReadLine returns exactly 16384 bytes and marks the line as split; "yz" up to the
    // LF comes back as the next line, and the flag clears.
    Feed(std::string(16384, 'x') + "yz\n");
    connection().MaxLineAction = TLmMaxLineAction::maSplit;
    EXPECT_EQ(connection().ReadLine(), std::string(16384, 'x'));
    EXPECT_TRUE(connection().LastLineSplit());
    EXPECT_EQ(connection().ReadLine(), "yz");
    EXPECT_FALSE(connection().LastLineSplit());
}

TEST_F(ConnectionTest, PeerClosingMidLineRaisesAndKeepsTheBytesQueued)
{
    // The fake closes after "abc", which has no terminator; ReadLine raises on the close, but the
    // 3 bytes stay queued and the connection counts as disconnected.
    Feed("abc");
    try {
        connection().ReadLine();
        FAIL() << "no exception";
    } catch (const ELmConnClosedGracefully& error) {
        EXPECT_STREQ(error.what(), "Connection Closed Gracefully.");
    }
    EXPECT_EQ(connection().ReadQueue().Size(), 3u);
    EXPECT_FALSE(connection().IsConnected());
}

TEST_F(ConnectionTest, TimeOutsReturnEmptyOrRaiseAsAsked)
{
    FakeIOHandler& fake = Feed("");
    fake.CloseAfterInput = false;  // nothing arrives, the peer stays
    // With a timeout passed in, running out returns an empty string and sets LastLineTimedOut
    // instead of raising.
    EXPECT_EQ(connection().ReadLine("\n", 10), "");
    EXPECT_TRUE(connection().LastLineTimedOut());

    // Here the timeout comes from the ReadTimeout property, and running out raises.
    connection().ReadTimeout = 10;
    try {
        connection().ReadLine();
        FAIL() << "no exception";
    } catch (const ELmReadTimeout& error) {
        EXPECT_STREQ(error.what(), "Read Timeout");
    }
    // FillReadQueue reports a timeout with nothing read as -1.
    EXPECT_EQ(connection().FillReadQueue(true, 10, false), -1);
}

TEST_F(ConnectionTest, ReceiveErrorsBecomeSocketErrors)
{
    // A reset raises at once; an abort or shutdown lets queued bytes be read first.
    const struct {
        // The errno the fake's receive fails with, the socket error code the exception must carry,
        // and whether bytes received before the failure can still be read.
        int errnoValue;
        int code;
        bool queuedBytesReadable;
    } cases[] = {
        {ECONNRESET, 10054, false},
        {ECONNABORTED, 10053, true},
        {ESHUTDOWN, 10058, true},
    };
    for (const auto& c : cases) {
        FakeIOHandler& fake = Feed("ab");
        // One receive succeeds and delivers "ab"; the next one fails with the errno.
        fake.FailAfter = 1;
        fake.FailErrno = c.errnoValue;
        if (c.queuedBytesReadable) {
            // For abort and shutdown, ReadLine raises a graceful close because "ab" has no LF;
            // ReadBytes then still takes both bytes from the queue.
            EXPECT_THROW(connection().ReadLine(), ELmConnClosedGracefully) << c.code;
            char bytes[2];
            connection().ReadBytes(bytes, 2);
            EXPECT_EQ(std::string(bytes, 2), "ab");
        } else {
            try {
                connection().ReadLine();
                FAIL() << "no exception for " << c.code;
            } catch (const ELmSocketError& error) {
                EXPECT_EQ(error.SocketErrorCode(), c.code);
                // A reset raises at once, and the message is the stack's text for the same code.
                EXPECT_EQ(error.what(), TLmStack::SocketErrorText(c.code));
            }
        }
    }
}

TEST_F(ConnectionTest, AbortWithNothingQueuedRaisesTheSocketError)
{
    FakeIOHandler& fake = Feed("");
    // The very first receive fails: with nothing queued, an abort raises the socket error itself,
    // not a graceful close, and drops the connection.
    fake.FailAfter = 0;
    fake.FailErrno = ECONNABORTED;
    try {
        connection().ReadLine();
        FAIL() << "no exception";
    } catch (const ELmSocketError& error) {
        EXPECT_EQ(error.SocketErrorCode(), 10053);
    }
    EXPECT_FALSE(connection().IsConnected());
}

TEST_F(ConnectionTest, AsciiFilterClearsTheHighBit)
{
    // 0xC1 and 0xC2 with the high bit cleared become 0x41 and 0x42, that is "AB".
    Feed("\xC1\xC2\n");
    connection().ASCIIFilter = true;
    EXPECT_EQ(connection().ReadLine(), "AB");
}

TEST_F(ConnectionTest, ReadLinesUntilStoresCountsAndUnstuffsDots)
{
    Feed("a\r\n..b\r\n.c\r\n\r\nrest");
    std::vector<std::string> lines;
    // The empty line ends the read and is neither stored nor counted, giving 3. Unstuffing turns
    // "..b" into ".b", while ".c" keeps its single dot.
    EXPECT_EQ(connection().ReadLinesUntil(lines, "", true), 3);
    EXPECT_THAT(lines, ElementsAre("a", ".b", ".c"));
    EXPECT_EQ(Queued(), "rest");

    Feed("x\n..y\nEND\n");
    std::ostringstream stream;
    // Without unstuffing, "..y" stays as it is. Each line goes to the stream with CRLF even though
    // it arrived with LF alone, and the END line is not written.
    EXPECT_EQ(connection().ReadLinesUntil(stream, "END", false), 2);
    EXPECT_EQ(stream.str(), "x\r\n..y\r\n");

    Feed("1\n2\n\n");
    // A null target only counts the lines before the empty one.
    EXPECT_EQ(connection().ReadLinesUntil(nullptr, "", true), 2);
}

// ---- Byte counts and streams -----------------------------------------------------------------------

TEST_F(ConnectionTest, Int32TravelsInNetworkOrder)
{
    FakeIOHandler& fake = Feed(std::string("\x00\x00\x01\x02", 4) + std::string("\x00\x00\x00\x03", 4) + "abcXYZ");
    // The bytes 00 00 01 02 in network order are 1*256 + 2 = 258.
    EXPECT_EQ(connection().ReadInt32(true), 258);
    std::ostringstream stream;
    // Here the count is 3, so "abc" is copied and "XYZ" is left queued.
    connection().ReadToStream(stream);  // the count comes first
    EXPECT_EQ(stream.str(), "abc");

    connection().WriteInt32(258, true);
    // Writing in network order gives back the same four bytes that were read.
    EXPECT_EQ(fake.SentText(), std::string("\x00\x00\x01\x02", 4));
}

TEST_F(ConnectionTest, ReadToStreamTakesQueuedBytesFirstAndStopsAtTheCount)
{
    FakeIOHandler& fake = Feed("line\r\n0123456789tail");
    // The first receive is "line\r\n0", so ReadLine leaves "0" queued.
    fake.BytesPerRead = 7;
    EXPECT_EQ(connection().ReadLine(), "line");
    std::ostringstream stream;
    // The queued "0" is taken before any new receive, and the copy stops after 10 bytes, so "tail"
    // stays queued.
    connection().ReadToStream(stream, 10, false);
    EXPECT_EQ(stream.str(), "0123456789");
    EXPECT_EQ(Queued(), "tail");
}

// ---- Writing -------------------------------------------------------------------------------------

TEST_F(ConnectionTest, StreamsGoOutInSendBufferSizePieces)
{
    FakeIOHandler& fake = Feed("");
    fake.CloseAfterInput = false;
    std::string bytes(70000, '\0');
    // Bytes from i * 7 vary along the stream, so a reordered or repeated piece would show in the
    // final comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    std::istringstream stream(bytes);
    connection().WriteFromStream(stream, true, false, 0);
    // 70000 = 2 * 32768 + 4464: two full send buffers and the rest.
    ASSERT_EQ(fake.Sent.size(), 3u);
    EXPECT_EQ(fake.Sent[0].size(), 32768u);
    EXPECT_EQ(fake.Sent[1].size(), 32768u);
    EXPECT_EQ(fake.Sent[2].size(), 4464u);
    EXPECT_EQ(fake.SentText(), bytes);
}

TEST_F(ConnectionTest, EmptyWritesSendNothingAndCheckNothing)
{
    FakeIOHandler& fake = Feed("");
    connection().DropSocket();  // closed: any real write would raise
    std::istringstream empty;
    // After DropSocket, empty writes return without raising and send nothing, so the closed socket
    // is noticed only when there are bytes to send.
    EXPECT_NO_THROW(connection().WriteFromStream(empty, true, false, 0));
    EXPECT_NO_THROW(connection().WriteText(""));
    EXPECT_TRUE(fake.Sent.empty());
    try {
        connection().WriteText("x");
        FAIL() << "no exception";
    } catch (const ELmConnClosedGracefully& error) {
        EXPECT_STREQ(error.what(), "Connection Closed Gracefully.");
    }
}

TEST_F(ConnectionTest, AStreamThatEndsEarlyRaises)
{
    Feed("").CloseAfterInput = false;
    std::istringstream stream("short");
    try {
        // 10 bytes were asked for but "short" holds only 5, so the stream runs out and
        // WriteFromStream raises.
        connection().WriteFromStream(stream, true, false, 10);
        FAIL() << "no exception";
    } catch (const ELmNoDataToRead& error) {
        EXPECT_STREQ(error.what(), "No data to read.");
    }
}

TEST_F(ConnectionTest, PartialSendsAreContinuedUntilAllIsSent)
{
    FakeIOHandler& fake = Feed("");
    fake.CloseAfterInput = false;
    fake.BytesPerWrite = 3;
    connection().WriteText("abcdefgh");
    // Each send takes at most 3 of the 8 bytes; the connection resends the remainder until 3 + 3 +
    // 2 are out.
    EXPECT_THAT(fake.Sent, ElementsAre("abc", "def", "gh"));
}

TEST_F(ConnectionTest, ABufferedHeaderLeavesInOneSend)
{
    FakeIOHandler& fake = Feed("");
    fake.CloseAfterInput = false;
    // In this mode nothing is sent until EndBufferedWrite, which sends all buffered lines in one
    // send and ends buffering.
    connection().BeginBufferedWrite(kFlushOnRequestOnly);
    connection().WriteLine("HTTP/1.1 200 OK");
    connection().WriteLine("Content-Length: 0");
    // With no argument, WriteLine writes only CRLF, the blank line that ends the header.
    connection().WriteLine();
    EXPECT_TRUE(fake.Sent.empty());
    connection().EndBufferedWrite();
    EXPECT_THAT(fake.Sent, ElementsAre("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_FALSE(connection().BufferingWrites());
}

TEST_F(ConnectionTest, AThresholdFlushesThatManyBytes)
{
    FakeIOHandler& fake = Feed("");
    fake.CloseAfterInput = false;
    connection().BeginBufferedWrite(10);
    // With a threshold of 10, the first 10 of these 13 bytes are sent and "abc" stays buffered.
    connection().WriteText("0123456789abc");
    connection().WriteText("de");
    // "abcde" is dropped without being sent, so only "f" goes out after it.
    connection().DiscardBufferedWrite();
    connection().WriteText("f");
    connection().EndBufferedWrite();
    EXPECT_THAT(fake.Sent, ElementsAre("0123456789", "f"));
}

TEST_F(ConnectionTest, SendErrorsRaiseAndDropTheSocketForVanishedPeers)
{
    const struct {
        int errnoValue;
        int code;
        // dropped says whether the error ends the connection: the three peer-gone errors do, while
        // a buffer shortage raises but keeps it.
        bool dropped;
    } cases[] = {
        {ECONNRESET, 10054, true},
        {ECONNABORTED, 10053, true},
        {ESHUTDOWN, 10058, true},
        {ENOBUFS, 10055, false},
    };
    for (const auto& c : cases) {
        FakeIOHandler& fake = Feed("");
        fake.CloseAfterInput = false;
        fake.FailAfter = 0;
        fake.FailErrno = c.errnoValue;
        try {
            connection().WriteText("x");
            FAIL() << "no exception for " << c.code;
        } catch (const ELmSocketError& error) {
            EXPECT_EQ(error.SocketErrorCode(), c.code);
        }
        EXPECT_EQ(connection().IsConnected(), !c.dropped) << c.code;
    }
}

TEST_F(ConnectionTest, WriteFileContentsSendsTheFileInPiecesOrNamesTheMissingFile)
{
    TempDir folder;
    std::string bytes(70000, 'q');
    // A different last byte makes a lost or misplaced tail show.
    bytes[69999] = 'z';
    WriteFile(folder / "photo.jpg", bytes);
    FakeIOHandler& fake = Feed("");
    fake.CloseAfterInput = false;
    EXPECT_EQ(connection().WriteFileContents((folder / "photo.jpg").string()), 70000);
    // A handler that cannot hand the file to the kernel gets it in blocks.
    ASSERT_EQ(fake.Sent.size(), 2u);
    // Two sends for 70000 bytes mean the first is one full block and the second holds the rest.
    EXPECT_EQ(fake.Sent[0].size(), kFileBlockSize);
    EXPECT_EQ(fake.SentText(), bytes);

    const std::string missing = (folder / "missing.jpg").string();
    try {
        connection().WriteFileContents(missing);
        FAIL() << "no exception";
    } catch (const ELmFileNotFound& error) {
        // The message names the missing path in quotes.
        EXPECT_EQ(error.what(), "File \"" + missing + "\" not found");
    }
    EXPECT_THROW(connection().WriteFileContents(folder.str()), ELmFileNotFound);  // a folder is no file
}

// ---- Closing -------------------------------------------------------------------------------------

TEST_F(ConnectionTest, CloseConnectionReportsOnceAndFreesTheOwnedHandler)
{
    Feed("").CloseAfterInput = false;
    std::vector<std::string> events;
    // Records status texts and the disconnect event in the order they happen.
    connection().OnStatus = [&](TLmComponent&, TLmStatus, const std::string& text) { events.push_back(text); };
    connection().OnDisconnected = [&](TLmTCPConnection&) { events.push_back("OnDisconnected"); };
    connection().CloseConnection();
    // The second call adds no events: only the first close reports.
    connection().CloseConnection();
    EXPECT_THAT(events, ElementsAre("Disconnecting.", "OnDisconnected", "Disconnected."));
    // The owned handler is freed, so the connection no longer holds or owns one.
    EXPECT_EQ(connection().IOHandler(), nullptr);
    EXPECT_FALSE(connection().OwnsIOHandler());
    EXPECT_FALSE(connection().IsConnected());
}

TEST_F(ConnectionTest, APeerCloseIsReportedOnce)
{
    // With no input and CloseAfterInput left at its default, the first receive sees a close.
    Feed("");  // the peer closes at once
    int disconnected = 0;
    connection().OnDisconnected = [&](TLmTCPConnection&) { ++disconnected; };
    EXPECT_THROW(connection().ReadLine(), ELmConnClosedGracefully);
    EXPECT_FALSE(connection().IsConnected());
    // A read after the close raises again, but OnDisconnected is not fired a second time.
    EXPECT_THROW(connection().ReadLine(), ELmConnClosedGracefully);
    EXPECT_EQ(disconnected, 1);
}

TEST(LentHandlerTest, ALentHandlerStaysWithItsOwner)
{
    // Declared before the connection, so it is destroyed after the connection that points at it.
    FakeIOHandler lent("x\n");
    TLmTCPConnection connection;
    // A raw pointer lends the handler: the connection uses it but does not own it.
    connection.SetIOHandler(&lent);
    EXPECT_FALSE(connection.OwnsIOHandler());
    EXPECT_EQ(connection.ReadLine(), "x");
    // Closing deactivates the lent handler but leaves it attached and alive.
    connection.CloseConnection();
    EXPECT_EQ(connection.IOHandler(), &lent);  // not destroyed, still attached
    EXPECT_FALSE(lent.IsActive());
}

}  // namespace
}  // namespace lumarind::test
