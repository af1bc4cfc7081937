#pragma once

// A copy of `lumarind` in a folder of its own, so that its settings file lands
// in the test's folder, on a desktop session of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace lumarind::test {

inline const std::vector<std::string> kAlbumFiles = {"config.xml", "index.html",    "Movie.html",    "main.swf",
                                                     "pre.swf",    "movielist.xml", "flashobject.js"};

class HeadlessFixture : public testing::Test {
protected:
    HeadlessFixture()
    {
        std::filesystem::create_directory(programDir);
        std::filesystem::copy_file(LUMARIND_BIN, program);
    }

    static bool published(const std::filesystem::path& folder)
    {
        return std::filesystem::exists(folder / "flashobject.js");  // the last file written
    }

    // Each test is its own desktop session, so copies in other tests never
    // count as a second instance.
    std::vector<std::string> environment() const { return {"XDG_RUNTIME_DIR=" + dir.str()}; }

    TempDir dir;
    std::filesystem::path programDir = dir / "program";
    std::filesystem::path program = programDir / "lumarind";
    std::filesystem::path settings = programDir / "vellisto.ini";
};

}  // namespace lumarind::test
