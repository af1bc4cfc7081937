// Pictures with names that are hard to put into XML or into an address: the
// published movielist.xml stays well-formed, and each entry it gives, asked
// for as a browser sends it, brings that picture's bytes from the server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <string_view>

#include "ChildProcess.h"
#include "LoopbackBinding.h"
#include "RawClient.h"
#include "TempDir.h"
#include "album/AlbumLog.h"
#include "album/AlbumPublisher.h"
#include "album/AlbumRequestHandler.h"
#include "album/SettingsSnapshot.h"
#include "http/TLmCustomHTTPServer.h"
#include "http/TLmMimeTable.h"
#include "NullPublisherHost.h"

namespace lumarind::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPython = "/usr/bin/python3";

// Pictures by their path under the root; each holds its own path as content.
const char* const kPictures[] = {
    "caf\xe9.jpg",                       // not UTF-8
    "caf\xc3\xa9.jpg",                   // the same name in UTF-8
    "\xe6\x97\xa5\xe6\x9c\xac.jpg",
    "x=1 y.jpg",
    "50%.jpg",
    "%41.jpg",                           // would be "A.jpg" if sent unencoded
    "Tom & Jerry.jpg",
    "#1.jpg",
    "what?.jpg",
    "<b> \"q\" 's.jpg",
    "tab\there.jpg",
    "del\x7f.jpg",
    "plus+sign.jpg",
    "Same.jpg",
    "same.jpg",
    "trip/day1/d=e f.jpg",
    " lead/x.jpg",
    "a:b/c.jpg",
    "caf\xe9/\xff.jpg",
};

using NoHost = test::NullPublisherHost;

// The request target a browser sends for an entry read from the list,
// relative to the viewer's page at the top of the album: "\" becomes "/", and
// what may not stand in a path is percent-encoded as UTF-8 bytes ("%" stays).
std::string browserTarget(std::string_view entry)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string target = entry.starts_with('/') ? "" : "/";
    for (const char c : entry) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            target += '/';
        } else if (byte <= 0x20 || byte >= 0x7F || std::string_view("\"#<>?`{}").find(c) != std::string_view::npos) {
            target += '%';
            target += kHex[byte >> 4];
            target += kHex[byte & 0xF];
        } else {
            target += c;
        }
    }
    return target;
}

TEST(PictureNames, EveryListedEntryIsWellFormedXmlAndFetchesItsPicture)
{
    TempDir dir;
    const fs::path root = dir / "album";
    for (const char* picture : kPictures)
        WriteFile(root / picture, picture);
    WriteFile(root / "session1.jpg", "never reachable: the session page answers");
    WriteFile(root / "back\\slash.jpg", "never reachable: \\ separates");

    AlbumSettings values;
    values.root = root.string();
    NoHost host;
    AlbumPublisher publisher(values, host);
    publisher.PublishAlbum();
    const std::string list = ReadFile(root / "movielist.xml");

    // Well-formed for an XML parser, every item read with url and link alike.
    ASSERT_TRUE(fs::exists(kPython));
    ChildProcess python(kPython, {"-c",
                                  "import sys, xml.etree.ElementTree as E\n"
                                  "top = E.parse(sys.argv[1]).getroot()\n"
                                  "assert top.tag == 'MovieItemList'\n"
                                  "items = [i for i in top if i.tag == 'Item' and i.get('url') == i.get('link')]\n"
                                  "print(len(items))\n",
                                  (root / "movielist.xml").string()});
    EXPECT_EQ(python.waitForExit(20s), 0) << python.output();
    EXPECT_EQ(python.output(), std::to_string(std::size(kPictures)) + "\n");

    SettingsSnapshot settings(values);
    TLmMimeTable mimeTable{true, "/nonexistent"};
    AlbumLog log{[](std::string_view) {}};
    TLmHTTPServer server;
    AlbumRequestHandler handler{server, log, settings, mimeTable};
    AddLoopbackBinding(server);
    server.OnCommandGet = [&handler](TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                     TLmHTTPResponseInfo& response) {
        handler.HTTPServerCommandGet(thread, request, response);
    };
    server.SetActive(true);

    std::map<std::string, std::string> fetched;  // content -> entry
    const std::regex item(R"re(<Item url="([^"]*)" link="([^"]*)" />)re");
    for (auto match = std::sregex_iterator(list.begin(), list.end(), item); match != std::sregex_iterator();
         ++match) {
        const std::string entry = (*match)[1];
        SCOPED_TRACE(entry);
        EXPECT_EQ((*match)[2], entry);
        RawClient client(server.Bindings()[0].Port);
        client.Send("GET " + browserTarget(entry) + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        const std::string reply = client.ReadAll();
        ASSERT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
        fetched[reply.substr(reply.find("\r\n\r\n") + 4)] = entry;
    }
    server.Shutdown();

    // Each picture fetched by its own entry, and nothing that no request can reach listed.
    EXPECT_EQ(fetched.size(), std::size(kPictures));
    for (const char* picture : kPictures)
        EXPECT_TRUE(fetched.contains(picture)) << picture;
}

}  // namespace
}  // namespace lumarind::test
