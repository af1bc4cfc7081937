#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "http/BasicAuth.h"
#include "base/ELmException.h"

namespace lumarind {
namespace {

using namespace std::string_literals;

TEST(Base64Test, DecodesThePublishedAlphabetAndPadding)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
        {"+/+/", "\xfb\xff\xbf"},
        {"AAAA", "\0\0\0"s},
        {"QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "Aladdin:open sesame"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
         "\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97\x61\x96\x9b\x71\xd7\x9f"
         "\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf"s},
    };
    for (const auto& [encoded, decoded] : cases)
        EXPECT_EQ(DecodeBase64(encoded), decoded) << encoded;
}

TEST(Base64Test, FirstPadEndsTheData)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Zg==Zm9v", "f"},
        {"Zm9vZm8=Zm9v", "foofo"},
        {"Zm9v====", "foo"},
        {"Z===", ""},
        {"====Zm9v", ""},
    };
    for (const auto& [encoded, decoded] : cases)
        EXPECT_EQ(DecodeBase64(encoded), decoded) << encoded;
}

TEST(Base64Test, CharactersOutsideTheAlphabetCountAsZero)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Zg!!", "f\0\0"s},
        {"!!!!Zm9v", "\0\0\0foo"s},
        {"Zm9v\xff\x80-_", "foo\0\0\0"s},
        {"Zm\r\n", "f`\0"s},  // as "ZmAA"
    };
    for (const auto& [encoded, decoded] : cases)
        EXPECT_EQ(DecodeBase64(encoded), decoded) << encoded;
}

TEST(Base64Test, LengthNotAMultipleOfFourIsRejected)
{
    for (const char* encoded : {"Z", "Zg=", "Zm9vY", " Zm9v", "dXNlcjpwYXNz "}) {
        try {
            DecodeBase64(encoded);
            ADD_FAILURE() << "no exception for " << encoded;
        } catch (const ELmException& e) {
            EXPECT_STREQ(e.what(), "Uneven size in DecodeToStream.") << encoded;
        }
    }
}

TEST(BasicCredentialsTest, CutAtTheFirstColon)
{
    struct Case {
        const char* encoded;
        const char* userName;
        const char* password;
    };
    const Case cases[] = {
        {"dXNlcjpwYXNz", "user", "pass"},  // user:pass
        {"dXNlcg==", "user", ""},          // no ":" at all
        {"OnB3", "", "pw"},                // :pw
        {"YTpiOmM=", "a", "b:c"},          // a:b:c
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const BasicCredentials credentials = DecodeBasicCredentials(c.encoded);
        EXPECT_EQ(credentials.userName, c.userName) << c.encoded;
        EXPECT_EQ(credentials.password, c.password) << c.encoded;
    }
    EXPECT_THROW(DecodeBasicCredentials("dXNlcjpwYXN"), ELmException);
}

}  // namespace
}  // namespace lumarind
