#pragma once

#include <string>
#include <vector>

namespace lumarind::movie {

enum class TokenKind { Name, Number, String, Punct, Directive, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  // the name, the punctuator, the string's value or the directive's line
    double number = 0;
    int line = 0;
};

// Splits a movie source into tokens. A line whose first character (after
// blanks) is "#" is one Directive token holding the rest of the line.
class Lexer {
public:
    Lexer(std::string file, std::string text);

    std::vector<Token> tokens();

private:
    [[noreturn]] void fail(const std::string& message) const;
    char peek(std::size_t ahead = 0) const;
    void skipBlanksAndComments();
    Token readNumber();
    Token readString();

    std::string file_;
    std::string text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    bool atLineStart_ = true;
};

}  // namespace lumarind::movie
