// The viewer's Flash movies as the build compiles them from movies/, read back
// with a SWF reader of this test's own: the container down to every action.
// And the compiler's refusal of a faulty source, which must stop the build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace lumarind {
namespace {

constexpr std::uint8_t kActionEnd = 0x00;
constexpr std::uint8_t kActionConstantPool = 0x88;
constexpr std::uint8_t kActionPush = 0x96;
constexpr std::uint8_t kActionJump = 0x99;
constexpr std::uint8_t kActionGetURL2 = 0x9A;
constexpr std::uint8_t kActionDefineFunction = 0x9B;
constexpr std::uint8_t kActionIf = 0x9D;
constexpr int kTagEnd = 0;
constexpr int kTagShowFrame = 1;
constexpr int kTagSetBackgroundColor = 9;
constexpr int kTagDoAction = 12;

class Bytes {
public:
    explicit Bytes(std::vector<std::uint8_t> data) : data_(std::move(data)) {}

    std::size_t pos() const { return pos_; }
    std::size_t size() const { return data_.size(); }
    bool atEnd() const { return pos_ == data_.size(); }

    std::uint8_t u8()
    {
        need(1);
        return data_[pos_++];
    }
    unsigned u16()
    {
        const unsigned low = u8();
        return low | (static_cast<unsigned>(u8()) << 8);
    }
    std::uint32_t u32()
    {
        const std::uint32_t low = u16();
        return low | (static_cast<std::uint32_t>(u16()) << 16);
    }
    std::string string()
    {
        std::string text;
        while (const char c = static_cast<char>(u8()))
            text += c;
        return text;
    }
    Bytes take(std::size_t count)
    {
        need(count);
        Bytes part({data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                    data_.begin() + static_cast<std::ptrdiff_t>(pos_ + count)});
        pos_ += count;
        return part;
    }
    void skip(std::size_t count)
    {
        need(count);
        pos_ += count;
    }
    // Big-endian bit fields, as in a RECT.
    std::uint32_t bits(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            need(1);
            value = (value << 1) | ((data_[pos_] >> (7 - bit_)) & 1);
            if (++bit_ == 8) {
                bit_ = 0;
                ++pos_;
            }
        }
        return value;
    }
    void alignToByte()
    {
        if (bit_ != 0) {
            bit_ = 0;
            ++pos_;
        }
    }

private:
    void need(std::size_t count) const
    {
        if (pos_ + count > data_.size())
            throw std::runtime_error("read past the end at byte " + std::to_string(pos_));
    }

    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;
    int bit_ = 0;
};

struct Movie {
    std::string signature;
    int version = 0;
    int widthTwips = 0;
    int heightTwips = 0;
    int frameCount = 0;
    std::vector<int> tags;
    std::set<std::uint8_t> actionCodes;
    std::set<std::string> strings;  // pushed, pooled, and function names and parameters
};

std::vector<std::uint8_t> inflateBody(const std::vector<std::uint8_t>& file, std::uint32_t declaredLength)
{
    if (declaredLength < 8)
        throw std::runtime_error("declared length below the header's");
    std::vector<std::uint8_t> body(declaredLength - 8 + 1);  // room for one byte too many
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    stream.next_in = const_cast<Bytef*>(file.data() + 8);
    stream.avail_in = static_cast<uInt>(file.size() - 8);
    stream.next_out = body.data();
    stream.avail_out = static_cast<uInt>(body.size());
    const int result = inflate(&stream, Z_FINISH);
    const std::size_t unused = stream.avail_in;
    body.resize(stream.total_out);
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("the body is no complete zlib stream");
    if (unused != 0)
        throw std::runtime_error("bytes after the zlib stream");
    if (body.size() != declaredLength - 8)
        throw std::runtime_error("inflated to " + std::to_string(body.size() + 8) + " bytes, header says " +
                                 std::to_string(declaredLength));
    return body;
}

void readPush(Bytes& payload, Movie& movie)
{
    while (!payload.atEnd()) {
        switch (payload.u8()) {
        case 0: movie.strings.insert(payload.string()); break;
        case 1: payload.skip(4); break;  // float
        case 2:                          // null
        case 3: break;                   // undefined
        case 4:                          // register
        case 5:                          // boolean
        case 8: payload.skip(1); break;  // constant, 8-bit index
        case 6: payload.skip(8); break;  // double
        case 7: payload.skip(4); break;  // integer
        case 9: payload.skip(2); break;  // constant, 16-bit index
        default: throw std::runtime_error("unknown push type");
        }
    }
}

// One DoAction: records up to the end action, which must close the tag; every
// branch lands on a record inside the function it is in, and every function
// body ends on a record boundary.
void readActions(Bytes actions, Movie& movie)
{
    std::set<std::size_t> starts;
    std::vector<std::pair<std::size_t, long>> branches;  // from, to
    std::vector<std::pair<std::size_t, std::size_t>> functions;
    for (;;) {
        starts.insert(actions.pos());
        const std::uint8_t code = actions.u8();
        movie.actionCodes.insert(code);
        if (code == kActionEnd)
            break;
        if (code < 0x80)
            continue;
        const unsigned length = actions.u16();
        const std::size_t at = actions.pos();
        Bytes payload = actions.take(length);
        switch (code) {
        case kActionPush: readPush(payload, movie); break;
        case kActionConstantPool:
            for (unsigned count = payload.u16(); count > 0; --count)
                movie.strings.insert(payload.string());
            break;
        case kActionJump:
        case kActionIf:
            branches.emplace_back(at, static_cast<long>(actions.pos()) +
                                          static_cast<std::int16_t>(static_cast<std::uint16_t>(payload.u16())));
            break;
        case kActionDefineFunction: {
            movie.strings.insert(payload.string());
            for (unsigned count = payload.u16(); count > 0; --count)
                movie.strings.insert(payload.string());
            functions.emplace_back(actions.pos(), actions.pos() + payload.u16());
            break;
        }
        default: break;
        }
        if (code == kActionDefineFunction || code == kActionPush || code == kActionConstantPool) {
            if (!payload.atEnd())
                throw std::runtime_error("action payload longer than its content");
        }
    }
    if (!actions.atEnd())
        throw std::runtime_error("bytes after the end action");
    for (const auto& [start, end] : functions)
        if (!starts.contains(end) || end >= actions.size())
            throw std::runtime_error("a function body ends inside an action");
    for (const auto& [from, to] : branches) {
        if (to < 0 || !starts.contains(static_cast<std::size_t>(to)))
            throw std::runtime_error("a branch at byte " + std::to_string(from) + " lands inside an action");
        for (const auto& [start, end] : functions)
            if (from >= start && from < end && (static_cast<std::size_t>(to) < start || static_cast<std::size_t>(to) > end))
                throw std::runtime_error("a branch at byte " + std::to_string(from) + " leaves its function");
    }
}

Movie readMovie(const std::filesystem::path& path)
{
    const std::string text = test::ReadFile(path);
    const std::vector<std::uint8_t> file(text.begin(), text.end());
    Bytes header(std::vector<std::uint8_t>(file.begin(), file.begin() + std::min<std::size_t>(8, file.size())));
    Movie movie;
    for (int i = 0; i < 3; ++i)
        movie.signature += static_cast<char>(header.u8());
    movie.version = header.u8();
    const std::uint32_t declaredLength = header.u32();
    if (movie.signature != "CWS")
        return movie;

    Bytes body(inflateBody(file, declaredLength));
    const int bits = static_cast<int>(body.bits(5));
    const std::uint32_t xMin = body.bits(bits);
    movie.widthTwips = static_cast<int>(body.bits(bits) - xMin);
    const std::uint32_t yMin = body.bits(bits);
    movie.heightTwips = static_cast<int>(body.bits(bits) - yMin);
    body.alignToByte();
    body.u16();  // frame rate
    movie.frameCount = static_cast<int>(body.u16());
    for (;;) {
        const unsigned codeAndLength = body.u16();
        const int code = static_cast<int>(codeAndLength >> 6);
        std::size_t length = codeAndLength & 0x3F;
        if (length == 0x3F)
            length = body.u32();
        Bytes content = body.take(length);
        movie.tags.push_back(code);
        if (code == kTagDoAction)
            readActions(content, movie);
        if (code == kTagEnd)
            break;
    }
    if (!body.atEnd())
        throw std::runtime_error("bytes after the end tag");
    return movie;
}

struct MovieCase {
    const char* file;
    int width;
    int height;
    std::vector<std::string> strings;
};

const std::vector<std::string> kProfile = {
    "config.xml", "MultiMovieLoader_profile", "StageProperties", "Width", "Height", "enabled", "XML", "load", "onLoad"};

TEST(Movies, AreCompressedVersion7MoviesWhoseActionsDoWhatTheViewerNeeds)
{
    const MovieCase cases[] = {
        {"pre.swf", 1, 1, {"FSCommand:SetMMLSize", "*"}},
        {"main.swf",
         640,
         480,
         {"movielist.xml",
          "MovieItemList",
          "Scale",
          "Background",
          "Bgcolor",
          "OptionProperties",
          "Interval",
          "Random",
          "Fade",
          "url",
          "link",
          "_blank",
          "Loading MoviesList...",
          "Loading Movies...",
          "Empty MoviesList...",
          "Loading Movies Failed...",
          "Config XML Load Error",
          "MovieList XML Load Error",
          "MovieClipLoader",
          "loadClip",
          "onRelease",
          "_alpha",
          "noScale"}},
    };
    for (const MovieCase& expected : cases) {
        SCOPED_TRACE(expected.file);
        Movie movie;
        ASSERT_NO_THROW(movie = readMovie(std::filesystem::path(LUMARIND_MOVIES_DIR) / expected.file));
        EXPECT_EQ(movie.signature, "CWS");
        EXPECT_EQ(movie.version, 7);
        EXPECT_EQ(movie.widthTwips, expected.width * 20);
        EXPECT_EQ(movie.heightTwips, expected.height * 20);
        EXPECT_EQ(movie.frameCount, 1);
        EXPECT_EQ(movie.tags, (std::vector<int>{kTagSetBackgroundColor, kTagDoAction, kTagShowFrame, kTagEnd}));
        // getURL and fscommand both become GetURL2.
        EXPECT_TRUE(movie.actionCodes.contains(kActionGetURL2));
        std::vector<std::string> wanted = kProfile;
        wanted.insert(wanted.end(), expected.strings.begin(), expected.strings.end());
        for (const std::string& text : wanted)
            EXPECT_TRUE(movie.strings.contains(text)) << "no \"" << text << "\" in the actions";
    }
}

TEST(Movies, TheCompilerRefusesAFaultySourceNamingFileAndLineAndWritesNoMovie)
{
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"var x = ;\n", "bad.as:1: expected an expression"},
        {"var s = \"open;\n", "bad.as:1: string without closing quote"},
        {"var a = 1;\nif (a) {\n    break;\n}\n", "bad.as:3: break or continue outside a loop"},
        {"x + 1;\n", "bad.as:1: an expression that does nothing"},
        {"\ngetURL(\"a.html\");\n", "bad.as:2: getURL() takes 2 argument(s)"},
        {"#stage 640\n", "bad.as:1: malformed directive '#stage 640'"},
        {"#include \"bad.as\"\n", "bad.as:1: the file includes itself"},
    };
    for (const auto& [source, message] : cases) {
        SCOPED_TRACE(source);
        test::TempDir dir;
        test::WriteFile(dir / "bad.as", source);
        test::ChildProcess compiler(LUMARIND_BUILD_MOVIE, {(dir / "bad.as").string(), (dir / "bad.swf").string()});
        EXPECT_EQ(compiler.waitForExit(std::chrono::seconds(60)), 1);
        EXPECT_THAT(compiler.output(), testing::HasSubstr(message));
        EXPECT_FALSE(std::filesystem::exists(dir / "bad.swf"));
    }
}

}  // namespace
}  // namespace lumarind
