#include "album/ZipStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/ELmException.h"
#include "base/TextUtil.h"
#include "base/UniqueFd.h"

namespace lumarind {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::size_t kLocalFixed = 30;
constexpr std::size_t kCentralFixed = 46;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kEndSize = 22;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// A field holding its largest value says the true one is in the ZIP64 field.
constexpr std::uint32_t kMax32 = 0xffffffff;
constexpr std::uint16_t kMax16 = 0xffff;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kMadeByUnix = 3 << 8;
constexpr std::uint16_t kUtf8Names = 1 << 11;
constexpr std::uint32_t kRegularFileMode = 0100644;
constexpr std::string_view kFileChanged = "The file \"%s\" changed while the archive was sent.";
constexpr std::string_view kCannotRead = "Cannot read the file \"%s\". %s";

void put16(std::string& out, std::uint16_t value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, static_cast<std::uint16_t>(value & 0xffff));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

void put64(std::string& out, std::uint64_t value)
{
    put32(out, static_cast<std::uint32_t>(value & 0xffffffff));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

std::uint32_t capped32(std::uint64_t value)
{
    return value >= kMax32 ? kMax32 : static_cast<std::uint32_t>(value);
}

bool large(std::uint64_t value)
{
    return value >= kMax32;
}

// A local header carries both sizes in its ZIP64 field or neither.
std::size_t localExtraSize(const ZipMember& member)
{
    return large(member.size) ? 4 + 16 : 0;
}

// A central header carries the sizes and the offset that do not fit.
std::size_t centralExtraSize(const ZipMember& member, std::uint64_t offset)
{
    const std::size_t fields = (large(member.size) ? 2 : 0) + (large(offset) ? 1 : 0);
    return fields ? 4 + 8 * fields : 0;
}

// MS-DOS time and date, in local time as archivers read them; none before 1980.
std::pair<std::uint16_t, std::uint16_t> dosTime(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!::localtime_r(&time, &local) || local.tm_year < 80)
        return {0, (1 << 5) | 1};
    return {static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2)),
            static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday)};
}

// The fields local and central headers share, from "version needed" to the
// name's length.
void putCommon(std::string& out, const ZipMember& member, std::uint64_t offset, std::uint32_t crc)
{
    put16(out, large(member.size) || large(offset) ? kVersionZip64 : kVersion);
    put16(out, kUtf8Names);
    put16(out, 0);  // stored
    const auto [time, date] = dosTime(member.modified);
    put16(out, time);
    put16(out, date);
    put32(out, crc);
    put32(out, capped32(member.size));
    put32(out, capped32(member.size));
    put16(out, static_cast<std::uint16_t>(member.name.size()));
}

// Names never exceed a header's 16-bit field: such a member would make the
// layout wrong, so it is refused.
void checkName(const ZipMember& member)
{
    if (member.name.size() > kMax16)
        throw ELmException("A file name is too long for an archive: " + member.path);
}

}  // namespace

ZipLayout::ZipLayout(std::vector<ZipMember> members) : members_(std::move(members))
{
    offsets_.reserve(members_.size());
    std::uint64_t offset = 0;
    for (const ZipMember& member : members_) {
        checkName(member);
        offsets_.push_back(offset);
        offset += kLocalFixed + member.name.size() + localExtraSize(member) + member.size;
    }
    centralOffset_ = offset;
    for (std::size_t i = 0; i < members_.size(); ++i)
        centralSize_ += kCentralFixed + members_[i].name.size() + centralExtraSize(members_[i], offsets_[i]);
    size_ = centralOffset_ + centralSize_ + End().size();
}

std::string ZipLayout::LocalHeader(std::size_t index, std::uint32_t crc) const
{
    const ZipMember& member = members_[index];
    std::string out;
    put32(out, kLocalSignature);
    putCommon(out, member, offsets_[index], crc);
    put16(out, static_cast<std::uint16_t>(localExtraSize(member)));
    out += member.name;
    if (large(member.size)) {
        put16(out, kZip64ExtraId);
        put16(out, 16);
        put64(out, member.size);
        put64(out, member.size);
    }
    return out;
}

std::string ZipLayout::CentralHeader(std::size_t index, std::uint32_t crc) const
{
    const ZipMember& member = members_[index];
    const std::uint64_t offset = offsets_[index];
    const std::size_t extra = centralExtraSize(member, offset);
    std::string out;
    put32(out, kCentralSignature);
    put16(out, kMadeByUnix | kVersionZip64);
    putCommon(out, member, offset, crc);
    put16(out, static_cast<std::uint16_t>(extra));
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, kRegularFileMode << 16);
    put32(out, capped32(offset));
    out += member.name;
    if (extra) {
        put16(out, kZip64ExtraId);
        put16(out, static_cast<std::uint16_t>(extra - 4));
        if (large(member.size)) {
            put64(out, member.size);
            put64(out, member.size);
        }
        if (large(offset))
            put64(out, offset);
    }
    return out;
}

std::string ZipLayout::End() const
{
    const std::uint64_t count = members_.size();
    const bool zip64 = count >= kMax16 || large(centralOffset_) || large(centralSize_);
    std::string out;
    if (zip64) {
        const std::uint64_t recordOffset = centralOffset_ + centralSize_;
        put32(out, kZip64EndSignature);
        put64(out, kZip64EndSize - 12);  // what follows this field
        put16(out, kMadeByUnix | kVersionZip64);
        put16(out, kVersionZip64);
        put32(out, 0);  // this disk
        put32(out, 0);  // the disk the directory starts on
        put64(out, count);
        put64(out, count);
        put64(out, centralSize_);
        put64(out, centralOffset_);
        put32(out, kZip64LocatorSignature);
        put32(out, 0);
        put64(out, recordOffset);
        put32(out, 1);  // disks
    }
    const std::uint16_t shortCount = count >= kMax16 ? kMax16 : static_cast<std::uint16_t>(count);
    put32(out, kEndSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, shortCount);
    put16(out, shortCount);
    put32(out, capped32(centralSize_));
    put32(out, capped32(centralOffset_));
    put16(out, 0);  // comment
    return out;
}

namespace {

// Reading and sending pieces of this size keeps memory the same for any album.
constexpr std::size_t kCrcBufferSize = 256 * 1024;

std::uint32_t crcOf(int file, std::uint64_t size, const std::string& path, std::vector<unsigned char>& buffer)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    std::uint64_t done = 0;
    while (done < size) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, buffer.size()));
        const ssize_t got = ::pread(file, buffer.data(), want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ELmException(Format(kCannotRead, {path, std::strerror(errno)}));
        if (got == 0)
            throw ELmException(Format(kFileChanged, {path}));
        crc = ::crc32(crc, buffer.data(), static_cast<uInt>(got));
        done += static_cast<std::uint64_t>(got);
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

// Why the CRC is read ahead rather than sent after the data (flag bit 3):
// for stored members readers that go through an archive as it arrives
// cannot tell where the data ends without it, and some (Java's
// ZipInputStream) refuse such members outright. Reading ahead costs one
// extra pass over each picture, mostly from the page cache, and the
// download starts at once.
void WriteZip(const ZipLayout& layout, ZipSink& sink)
{
    const auto& members = layout.Members();
    std::vector<std::uint32_t> crcs;
    crcs.reserve(members.size());
    std::vector<unsigned char> buffer(kCrcBufferSize);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ZipMember& member = members[i];
        // One open file for both passes: a file replaced meanwhile does not
        // mix into the member.
        const UniqueFd file(::open(member.path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        if (!file.valid() || ::fstat(file.get(), &info) != 0)
            throw ELmException(Format(kCannotRead, {member.path, std::strerror(errno)}));
        if (static_cast<std::uint64_t>(info.st_size) != member.size)
            throw ELmException(Format(kFileChanged, {member.path}));
        crcs.push_back(crcOf(file.get(), member.size, member.path, buffer));
        sink.Bytes(layout.LocalHeader(i, crcs.back()));
        sink.File(file.get(), member.size);
    }
    for (std::size_t i = 0; i < members.size(); ++i)
        sink.Bytes(layout.CentralHeader(i, crcs[i]));
    sink.Bytes(layout.End());
}

}  // namespace lumarind
