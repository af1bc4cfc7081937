// The album as one uncompressed archive: laid out from names and sizes alone,
// read back by Python's zipfile, ZIP64 where fields overflow.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"
#include "album/AlbumZip.h"
#include "album/ZipStream.h"
#include "base/UniqueFd.h"

namespace lumarind::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPython = "/usr/bin/python3";
constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// Collects the archive in memory, reading each file's bytes.
class StringSink : public ZipSink {
public:
    // Appends record bytes as they come, so the string grows in exactly the order a streamed
    // archive would.
    void Bytes(std::string_view bytes) override { out.append(bytes); }
    void File(int fileHandle, std::uint64_t size) override
    {
        // Reads the whole file from offset 0 in one pread and fails if it gets fewer bytes than
        // the size laid out. The ASSERT only returns from this method.
        std::string data(size, '\0');
        ASSERT_EQ(::pread(fileHandle, data.data(), size, 0), static_cast<ssize_t>(size));
        out += data;
    }
    std::string out;
};

// Reads `width` bytes at `at` as a little-endian number, starting from the highest byte: bytes
// 0x34 0x12 with width 2 give 0x1234. at() throws past the end, so a record that is too short
// fails the test instead of being read beyond its end.
std::uint64_t le(const std::string& bytes, std::size_t at, int width)
{
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// Takes the size and the modification seconds from the file as it is now. The archive name is the
// path relative to `root`.
ZipMember memberOf(const fs::path& root, const std::string& name)
{
    struct stat info {};
    const std::string path = (root / name).string();
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {name, path, static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec};
}

// Runs Python on the archive at `zip`; its printed lines.
std::string python(const std::string& script, const fs::path& zip, const std::string& argument = "")
{
    // The script gets the archive opened as `z`, with sys.argv[1] the archive path and sys.argv[2]
    // the optional argument. A non-zero exit fails the test and shows Python's output.
    ChildProcess run(kPython, {"-c", "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n" + script,
                               zip.string(), argument});
    EXPECT_EQ(run.waitForExit(60s), 0) << run.output();
    return run.output();
}

// Every record at its place in a file whose members' data are holes: what a
// reader sees of the layout without gigabytes being written.
void writeSkeleton(const ZipLayout& layout, const fs::path& path)
{
    const UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    ASSERT_TRUE(file.valid());
    const auto put = [&](const std::string& bytes, std::uint64_t at) {
        ASSERT_EQ(::pwrite(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(at)),
                  static_cast<ssize_t>(bytes.size()));
    };
    // Local headers go at their computed offsets and central headers one after another from
    // CentralOffset, with the end records after the last. Member data is never written, so the
    // file stays sparse. The final assert checks that Size is where the end records finish.
    std::uint64_t at = layout.CentralOffset();
    for (std::size_t i = 0; i < layout.Members().size(); ++i) {
        put(layout.LocalHeader(i, 0), layout.HeaderOffset(i));
        const std::string central = layout.CentralHeader(i, 0);
        put(central, at);
        at += central.size();
    }
    put(layout.End(), at);
    ASSERT_EQ(at + layout.End().size(), layout.Size());
}

TEST(ZipStream, ReadersGetEveryFileByteForByteUnderItsUtf8NameAndTime)
{
    TempDir dir;
    std::string binary;
    // Bytes of many values rather than text, followed by record signatures, so a reader that
    // searched the data for signatures would go wrong.
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>((i * 7919) >> 3);
    binary += "PK\x03\x04PK\x01\x02";  // record signatures inside the data mislead nobody
    WriteFile(dir / "a.jpg", binary);
    WriteFile(dir / "empty.jpg", "");
    WriteFile(dir / "Trips/caf\xc3\xa9 & \xe6\x97\xa5.jpg", "picture");
    std::tm taken{};
    // tm_year counts from 1900 and tm_mon from zero, so Python's date_time shows them shifted by
    // those amounts. tm_isdst of -1 lets mktime decide daylight saving.
    taken.tm_year = 2021 - 1900, taken.tm_mon = 5, taken.tm_mday = 15, taken.tm_hour = 10, taken.tm_min = 20;
    taken.tm_sec = 30, taken.tm_isdst = -1;
    const std::time_t time = std::mktime(&taken);
    fs::last_write_time(dir / "a.jpg", std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(time)));

    const ZipLayout layout({memberOf(dir.path(), "a.jpg"), memberOf(dir.path(), "empty.jpg"),
                            memberOf(dir.path(), "Trips/caf\xc3\xa9 & \xe6\x97\xa5.jpg")});
    StringSink sink;
    WriteZip(layout, sink);
    // The bytes written must match the size computed before writing, which is what lets the
    // archive's length be known ahead of its data.
    ASSERT_EQ(sink.out.size(), layout.Size());
    // 22 bytes is the plain end record alone.
    EXPECT_EQ(layout.End().size(), 22u) << "no ZIP64 records in a small archive";
    WriteFile(dir / "album.zip", sink.out);

    // testzip checks every member's CRC, and each member is compared with its file on disk.
    // Compression method 0 means stored, and flag bits 2048 is the UTF-8 name bit. The time is
    // printed only for the one file larger than 9 bytes.
    EXPECT_EQ(python("assert z.testzip() is None\n"
                     "for i in z.infolist():\n"
                     "    same = z.read(i) == open(sys.argv[2] + '/' + i.filename, 'rb').read()\n"
                     "    print(i.filename, i.compress_type, i.flag_bits, same, i.date_time if i.file_size > 9 else '')\n",
                     dir / "album.zip", dir.str()),
              "a.jpg 0 2048 True (2021, 6, 15, 10, 20, 30)\n"
              "empty.jpg 0 2048 True \n"
              "Trips/caf\xc3\xa9 & \xe6\x97\xa5.jpg 0 2048 True \n");
}

TEST(ZipStream, LaysOutZip64FieldsForAMemberPastFourGigabytesAndTheMembersAfterIt)
{
    const std::uint64_t huge = 5 * kGiB;
    const ZipLayout layout({{"small.jpg", "", 10, 0}, {"huge.jpg", "", huge, 0}, {"after.jpg", "", 7, 0}});
    // small.jpg takes 30 header bytes, 9 name bytes and 10 data bytes, so huge.jpg starts at 49.
    // huge.jpg's header is 30 bytes plus 8 name bytes plus a 20-byte ZIP64 extra holding both
    // sizes, 58 in all, and its 5 GiB of data follow.
    const std::uint64_t afterOffset = 49 + 58 + huge;
    ASSERT_EQ(layout.HeaderOffset(1), 49u);
    ASSERT_EQ(layout.HeaderOffset(2), afterOffset);
    // after.jpg adds 30 + 9 + 7 with no local extra, because its own sizes fit.
    ASSERT_EQ(layout.CentralOffset(), afterOffset + 30 + 9 + 7);

    struct Expected {
        std::string record;
        std::size_t versionAt, sizesAt, extraLengthAt, extraAt;
        std::uint64_t version, sizeField, extraLength;
        std::vector<std::uint64_t> extra;  // the ZIP64 field's values after its id and length
    };
    // Each row gives where version, sizes and extra length sit in that kind of record (names
    // follow 30 bytes into a local header and 46 into a central one) and what they must hold.
    // huge.jpg's sizes overflow to 0xffffffff and move into an extra of two 8-byte values.
    // after.jpg's central header carries only its offset, 12 bytes with id and length, since only
    // that offset passes 4 GiB. Records with ZIP64 fields expect version 45, the rest 20.
    const Expected cases[] = {
        {layout.LocalHeader(0, 1), 4, 18, 28, 30 + 9, 20, 10, 0, {}},
        {layout.LocalHeader(1, 1), 4, 18, 28, 30 + 8, 45, 0xffffffff, 20, {huge, huge}},
        {layout.CentralHeader(1, 1), 6, 20, 30, 46 + 8, 45, 0xffffffff, 20, {huge, huge}},
        {layout.CentralHeader(2, 1), 6, 20, 30, 46 + 9, 45, 7, 12, {afterOffset}},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.extra));
        EXPECT_EQ(le(c.record, c.versionAt, 2), c.version);
        EXPECT_EQ(le(c.record, c.versionAt + 2, 2), 0x800u) << "UTF-8 names, no data descriptor";
        EXPECT_EQ(le(c.record, c.sizesAt, 4), c.sizeField);
        EXPECT_EQ(le(c.record, c.sizesAt + 4, 4), c.sizeField);
        EXPECT_EQ(le(c.record, c.extraLengthAt, 2), c.extraLength);
        ASSERT_EQ(c.record.size(), c.extraAt + c.extraLength);
        if (c.extra.empty())
            continue;
        // The ZIP64 extra has id 1 and a length of 8 bytes per value it carries.
        EXPECT_EQ(le(c.record, c.extraAt, 2), 1u);
        EXPECT_EQ(le(c.record, c.extraAt + 2, 2), 8 * c.extra.size());
        for (std::size_t i = 0; i < c.extra.size(); ++i)
            EXPECT_EQ(le(c.record, c.extraAt + 4 + 8 * i, 8), c.extra[i]);
    }
    // Offset 42 in a central header holds the local header's offset. 49 fits there, but
    // afterOffset passes 4 GiB and is marked 0xffffffff.
    EXPECT_EQ(le(layout.CentralHeader(1, 1), 42, 4), 49u) << "an offset that fits stays in its field";
    EXPECT_EQ(le(layout.CentralHeader(2, 1), 42, 4), 0xffffffffu);

    // The ZIP64 end record, its locator, then the end record pointing to them.
    const std::string end = layout.End();
    // Each central header is 46 bytes plus its name plus its extra: 55, 74 and 67 bytes.
    const std::uint64_t centralSize = (46 + 9) + (46 + 8 + 20) + (46 + 9 + 12);
    ASSERT_EQ(end.size(), 56u + 20 + 22);
    // In the 56-byte ZIP64 end record, the size field 44 counts what follows its first 12 bytes,
    // the member counts sit at 24 and 32, and the central size and offset at 40 and 48. The
    // locator at 56 points, at 64, to the ZIP64 end record, which starts right after the central
    // directory. The plain end record at 76 keeps its count and size because they fit, but its
    // offset at 92 overflows.
    EXPECT_EQ(le(end, 0, 4), 0x06064b50u);
    EXPECT_EQ(le(end, 4, 8), 44u);
    EXPECT_EQ(le(end, 24, 8), 3u);
    EXPECT_EQ(le(end, 32, 8), 3u);
    EXPECT_EQ(le(end, 40, 8), centralSize);
    EXPECT_EQ(le(end, 48, 8), layout.CentralOffset());
    EXPECT_EQ(le(end, 56, 4), 0x07064b50u);
    EXPECT_EQ(le(end, 64, 8), layout.CentralOffset() + centralSize);
    EXPECT_EQ(le(end, 76, 4), 0x06054b50u);
    EXPECT_EQ(le(end, 86, 2), 3u);
    EXPECT_EQ(le(end, 88, 4), centralSize);
    EXPECT_EQ(le(end, 92, 4), 0xffffffffu);
    EXPECT_EQ(layout.Size(), layout.CentralOffset() + centralSize + end.size());

    // What a reader makes of it, over a file whose data are holes.
    TempDir dir;
    writeSkeleton(layout, dir / "big.zip");
    // Python takes sizes and offsets from the ZIP64 fields, so the overflowed values come back
    // whole.
    EXPECT_EQ(python("for i in z.infolist(): print(i.filename, i.file_size, i.header_offset)\n", dir / "big.zip"),
              "small.jpg 10 0\nhuge.jpg " + std::to_string(huge) + " 49\nafter.jpg 7 " +
                  std::to_string(afterOffset) + "\n");
}

TEST(ZipStream, MoreThan65535MembersTakeTheZip64EndRecord)
{
    std::vector<ZipMember> members;
    // 70000 members is more than a 16-bit count holds, while every size and offset stays small.
    for (int i = 0; i < 70000; ++i)
        members.push_back({"p" + std::to_string(i) + ".jpg", "", 0, 0});
    const ZipLayout layout(std::move(members));
    const std::string end = layout.End();
    ASSERT_EQ(end.size(), 56u + 20 + 22);
    EXPECT_EQ(le(end, 24, 8), 70000u);
    // The plain end record's count is marked 0xffff, so the real count is read from the ZIP64 end
    // record.
    EXPECT_EQ(le(end, 86, 2), 0xffffu);
    EXPECT_EQ(le(end, 92, 4), layout.CentralOffset()) << "an offset that fits stays in its field";

    TempDir dir;
    // With every member empty there are no holes, so the skeleton is the complete archive and
    // testzip can read all of it.
    writeSkeleton(layout, dir / "many.zip");  // empty members: a whole, valid archive
    EXPECT_EQ(python("assert z.testzip() is None\nprint(len(z.infolist()), z.infolist()[-1].filename)\n",
                     dir / "many.zip"),
              "70000 p69999.jpg\n");
}

TEST(ZipStream, StopsWhenAFileNoLongerHasTheSizeLaidOut)
{
    TempDir dir;
    WriteFile(dir / "1.jpg", "first");
    WriteFile(dir / "2.jpg", "second");
    // 2.jpg either grows or is deleted after the layout took its size from stat. Either way,
    // writing must throw.
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removed" : "grown");
        const ZipLayout layout({memberOf(dir.path(), "1.jpg"), memberOf(dir.path(), "2.jpg")});
        if (remove)
            fs::remove(dir / "2.jpg");
        else
            WriteFile(dir / "2.jpg", "second, longer");
        StringSink sink;
        EXPECT_THROW(WriteZip(layout, sink), std::exception);
        // The mismatch is caught before the second member's header goes out, so the sink ends
        // exactly at HeaderOffset(1).
        EXPECT_EQ(sink.out.size(), layout.HeaderOffset(1)) << "the first member whole, nothing of the second";
        // Restores the file so the next pass lays out the original size.
        WriteFile(dir / "2.jpg", "second");
    }
}

TEST(AlbumZip, NamesAreUtf8AndUniqueAndPicturesGoneAreLeftOut)
{
    struct Case {
        std::string name, archived;
    };
    // ArchiveName keeps valid UTF-8 and re-encodes other bytes one at a time. The lone 0xe9
    // becomes the same two bytes the UTF-8 name already has, and the two bytes "\xff\xc3" become
    // four.
    for (const Case& c : {Case{"caf\xc3\xa9.jpg", "caf\xc3\xa9.jpg"}, Case{"caf\xe9.jpg", "caf\xc3\xa9.jpg"},
                          Case{"\xff\xc3", "\xc3\xbf\xc3\x83"}, Case{"\xe6\x97\xa5/x.jpg", "\xe6\x97\xa5/x.jpg"}})
        EXPECT_EQ(ArchiveName(c.name), c.archived) << c.name;

    TempDir dir;
    // The two café files end up with the same archive name, and notes.txt is not a picture.
    // Trips/gone.jpg is deleted after the listing but before the layout is made.
    for (const char* name : {"caf\xe9.jpg", "caf\xc3\xa9.jpg", "Trips/a.jpg", "Trips/gone.jpg", "notes.txt"})
        WriteFile(dir / name, name);
    const AlbumPictureList pictures(dir.str(), [](const std::string& path) { return path; });
    fs::remove(dir / "Trips/gone.jpg");
    const ZipLayout layout = AlbumZipLayout(pictures);
    std::set<std::string> names;
    for (const ZipMember& member : layout.Members()) {
        names.insert(member.name);
        EXPECT_EQ(member.size, fs::file_size(member.path));
    }
    // The colliding name gets " (2)" before its extension, and the deleted picture is dropped
    // instead of failing the layout.
    EXPECT_EQ(names, (std::set<std::string>{"caf\xc3\xa9.jpg", "caf\xc3\xa9 (2).jpg", "Trips/a.jpg"}));
}

TEST(AlbumZip, OffersTheTitleAsASafeFileName)
{
    // In the plain filename each non-ASCII character, and each quote, colon, slash, backslash and
    // line break, becomes one '_'. filename* percent-encodes the UTF-8 bytes and spaces but still
    // turns those reserved ASCII characters into '_'. A title with nothing usable left falls back
    // to "album".
    const std::pair<std::string, std::string> cases[] = {
        {"Lumarind", "attachment; filename=\"Lumarind.zip\"; filename*=UTF-8''Lumarind.zip"},
        {"\xc3\x89t\xc3\xa9 2024: Alps/Dolomites",
         "attachment; filename=\"_t_ 2024_ Alps_Dolomites.zip\"; "
         "filename*=UTF-8''%C3%89t%C3%A9%202024_%20Alps_Dolomites.zip"},
        {"say \"hi\"\r\n\\", "attachment; filename=\"say _hi__.zip\"; filename*=UTF-8''say%20_hi__.zip"},
        {" ..\x01\xff ", "attachment; filename=\"album.zip\"; filename*=UTF-8''album.zip"},
    };
    for (const auto& [title, disposition] : cases)
        EXPECT_EQ(ZipDisposition(title), disposition) << title;
}

}  // namespace
}  // namespace lumarind::test
