#pragma once

#include <filesystem>
#include <set>

#include "Ast.h"
#include "SwfWriter.h"

namespace lumarind::movie {

// A movie's source file with its directives carried out:
//   #stage WIDTH HEIGHT      the stage in pixels
//   #rate FRAMES             frames per second
//   #background 0xRRGGBB     the colour behind everything
//   #include "FILE"          FILE's statements here (relative to this file)
class MovieSource {
public:
    explicit MovieSource(const std::filesystem::path& file);

    const MovieSettings& settings() const { return settings_; }
    const StmtList& program() const { return program_; }

private:
    void load(const std::filesystem::path& file);
    void directive(const std::filesystem::path& file, const Stmt& stmt);

    MovieSettings settings_;
    StmtList program_;
    std::set<std::filesystem::path> including_;
};

}  // namespace lumarind::movie
