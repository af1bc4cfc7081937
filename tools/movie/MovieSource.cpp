#include "MovieSource.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "Lexer.h"
#include "MovieError.h"
#include "Parser.h"

namespace lumarind::movie {

MovieSource::MovieSource(const std::filesystem::path& file)
{
    load(file);
}

void MovieSource::load(const std::filesystem::path& file)
{
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(file);
    if (!including_.insert(canonical).second)
        throw MovieError(file.string(), 1, "the file includes itself");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw MovieError(file.string(), 0, "cannot read the file");
    std::string text{std::istreambuf_iterator<char>(in), {}};
    Parser parser(file.string(), Lexer(file.string(), std::move(text)).tokens());
    for (StmtPtr& stmt : parser.program()) {
        if (stmt->kind == Stmt::Kind::Directive)
            directive(file, *stmt);
        else
            program_.push_back(std::move(stmt));
    }
    including_.erase(canonical);
}

void MovieSource::directive(const std::filesystem::path& file, const Stmt& stmt)
{
    std::istringstream words(stmt.text);
    std::string name;
    words >> name;
    auto bad = [&] { return MovieError(file.string(), stmt.line, "malformed directive '#" + stmt.text + "'"); };
    if (name == "include") {
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
            throw bad();
        load(file.parent_path() / rest.substr(1, rest.size() - 2));
        return;
    }
    if (name == "stage") {
        words >> settings_.width >> settings_.height;
    } else if (name == "rate") {
        words >> settings_.frameRate;
    } else if (name == "background") {
        words >> std::hex >> settings_.background;
    } else {
        throw MovieError(file.string(), stmt.line, "unknown directive '#" + name + "'");
    }
    std::string extra;
    if (words.fail() || (words >> extra))
        throw bad();
}

}  // namespace lumarind::movie
