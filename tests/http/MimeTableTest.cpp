#include "http/TLmMimeTable.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "base/ELmException.h"

namespace lumarind {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(MimeTable, BuiltInLinesAlone)
{
    TLmMimeTable table(true, "/nonexistent/mime.types");
    EXPECT_EQ(table.FileExtensions().size(), 134u) << "136 lines, two extensions twice";
    for (const auto& [name, type] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/srv/a/PICTURE.JPG", "image/jpeg"},
             {"x.mjf", "audio/x-vnd.audioexplosion.mjuicemediafile"},
             {"x.xbm", "image/xbm"},
             {"x.xml", "text/xml"},
             {"x.swf", "application/x-shockwave-flash"},
             {"flashobject.js", "application/octet-stream"},
             {"/srv/dir.jpg/file", "application/octet-stream"},
             {"c:\\dir.jpg\\file", "application/octet-stream"},
             {"noextension", "application/octet-stream"},
             {"trailing.", "application/octet-stream"},
         })
        EXPECT_EQ(table.MimeTypeOf(name), type) << name;
}

TEST(MimeTable, RegistryAmendsBuiltInLinesInPlace)
{
    TempDir dir;
    WriteFile(dir / "mime.types",
              "# comment line\n"
              "text/javascript\t\tjs mjs\n"
              "image/png   png\n"
              "application/xml xml # trailing comment\n"
              "Foo/Bar xbm\n"
              "type/without-extensions\n"
              "late/png png\n");
    TLmMimeTable table(true, (dir / "mime.types").string());
    EXPECT_EQ(table.MimeTypeOf("a.js"), "text/javascript");
    EXPECT_EQ(table.MimeTypeOf("a.MJS"), "text/javascript");
    EXPECT_EQ(table.MimeTypeOf("a.png"), "late/png") << "the last amendment wins";
    EXPECT_EQ(table.MimeTypeOf("a.xml"), "application/xml");
    EXPECT_EQ(table.MimeTypeOf("a.xbm"), "foo/bar") << "replaces the first .xbm line, lower-cased";
    EXPECT_EQ(table.MimeTypeOf("a.jpg"), "image/jpeg");

    const auto& extensions = table.FileExtensions();
    const auto position = [&](const char* extension) {
        return std::find(extensions.begin(), extensions.end(), extension) - extensions.begin();
    };
    EXPECT_EQ(position(".png"), 19) << "an amended built-in line keeps its place";
    EXPECT_EQ(position(".js"), static_cast<long>(extensions.size()) - 2) << "new lines come last";
}

TEST(MimeTable, EntriesAndTheirErrors)
{
    TLmMimeTable table(false);
    EXPECT_TRUE(table.FileExtensions().empty());
    table.LoadEntries({"A=Text/A", "b=text/b", ".a=text/duplicate", "=text/none", "c:text/c"}, "=");
    EXPECT_EQ(table.FileExtensions(), (std::vector<std::string>{".a", ".b"}));
    EXPECT_EQ(table.MimeTypes(), (std::vector<std::string>{"text/a", "text/b"}));

    const auto error = [&](std::string_view extension, std::string_view type) {
        try {
            table.AddEntry(extension, type);
        } catch (const ELmException& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(error("", "text/x"), "Extension is empty");
    EXPECT_EQ(error("x", ""), "Mimetype is empty");
    EXPECT_EQ(error("B", "text/x"), "Extension already exits");
    EXPECT_EQ(error("New", "Text/New"), "no error");
    EXPECT_EQ(table.MimeTypeOf("f.new"), "text/new");
}

}  // namespace
}  // namespace lumarind
