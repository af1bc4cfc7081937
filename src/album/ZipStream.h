#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumarind {

// One file of an archive, as it was when the archive was laid out.
struct ZipMember {
    std::string name;  // in the archive: "/"-separated, UTF-8
    std::string path;  // on disk
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds since the epoch
};

// Where an archive's bytes go, in order: small pieces it makes, and the
// bytes of the files it holds, which never pass through memory whole.
class ZipSink {
public:
    virtual ~ZipSink() = default;
    virtual void Bytes(std::string_view bytes) = 0;
    // `size` bytes of an open file from its start.
    virtual void File(int fileHandle, std::uint64_t size) = 0;
};

// An uncompressed ZIP archive laid out from its files' names and sizes
// alone, so its length is known before a byte of it is sent. Members and
// the whole archive past 4 GiB, or more than 65535 members, take the ZIP64
// records. Names are flagged as UTF-8.
class ZipLayout {
public:
    explicit ZipLayout(std::vector<ZipMember> members);

    std::uint64_t Size() const { return size_; }
    const std::vector<ZipMember>& Members() const { return members_; }
    std::uint64_t HeaderOffset(std::size_t index) const { return offsets_[index]; }
    std::uint64_t CentralOffset() const { return centralOffset_; }

    // The records, given each member's CRC-32.
    std::string LocalHeader(std::size_t index, std::uint32_t crc) const;
    std::string CentralHeader(std::size_t index, std::uint32_t crc) const;
    // The ZIP64 end record and its locator when needed, then the end record.
    std::string End() const;

private:
    std::vector<ZipMember> members_;
    std::vector<std::uint64_t> offsets_;
    std::uint64_t centralOffset_ = 0;
    std::uint64_t centralSize_ = 0;
    std::uint64_t size_ = 0;
};

// Writes the archive member by member. A member's CRC-32 belongs in its
// header, before its bytes, so each file is read once for it just before it
// is sent; the second read comes from the page cache. Raises when a file is
// gone or no longer has the size laid out: the length was promised, so the
// archive cannot go on.
void WriteZip(const ZipLayout& layout, ZipSink& sink);

}  // namespace lumarind
