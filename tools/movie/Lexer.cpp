#include "Lexer.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "MovieError.h"

namespace lumarind::movie {
namespace {

// Longest first, so that "===" is not read as "==" and "=".
constexpr std::array<std::string_view, 34> kPuncts = {
    "===", "!==", "==", "!=", "<=", ">=", "&&", "||", "++", "--", "+=", "-=", "*=", "/=", "{", "}", "(",
    ")",   "[",   "]",  ";",  ",",  ".",  "?",  ":",  "=",  "+",  "-",  "*",  "/",  "%",  "<", ">", "!"};

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

void appendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

Lexer::Lexer(std::string file, std::string text) : file_(std::move(file)), text_(std::move(text)) {}

void Lexer::fail(const std::string& message) const
{
    throw MovieError(file_, line_, message);
}

char Lexer::peek(std::size_t ahead) const
{
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
}

void Lexer::skipBlanksAndComments()
{
    while (pos_ < text_.size()) {
        const char c = peek();
        if (c == '\n') {
            ++line_;
            ++pos_;
            atLineStart_ = true;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++pos_;
        } else if (c == '/' && peek(1) == '/') {
            while (pos_ < text_.size() && peek() != '\n')
                ++pos_;
        } else if (c == '/' && peek(1) == '*') {
            const int start = line_;
            pos_ += 2;
            while (pos_ < text_.size() && !(peek() == '*' && peek(1) == '/')) {
                if (peek() == '\n')
                    ++line_;
                ++pos_;
            }
            if (pos_ >= text_.size())
                throw MovieError(file_, start, "comment without end");
            pos_ += 2;
        } else {
            return;
        }
    }
}

Token Lexer::readNumber()
{
    Token token{TokenKind::Number, "", 0, line_};
    const char* start = text_.c_str() + pos_;
    char* end = nullptr;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X'))
        token.number = static_cast<double>(std::strtoull(start + 2, &end, 16));
    else
        token.number = std::strtod(start, &end);
    pos_ += static_cast<std::size_t>(end - start);
    if (isNameStart(peek()) || isDigit(peek()))
        fail("malformed number");
    return token;
}

Token Lexer::readString()
{
    const char quote = text_[pos_++];
    Token token{TokenKind::String, "", 0, line_};
    for (;;) {
        if (pos_ >= text_.size() || peek() == '\n')
            fail("string without closing quote");
        const char c = text_[pos_++];
        if (c == quote)
            return token;
        if (c != '\\') {
            token.text += c;
            continue;
        }
        const char escaped = text_[pos_++];
        switch (escaped) {
        case 'n': token.text += '\n'; break;
        case 'r': token.text += '\r'; break;
        case 't': token.text += '\t'; break;
        case '\\':
        case '"':
        case '\'': token.text += escaped; break;
        case 'u': {
            const std::string hex = text_.substr(pos_, 4);
            char* end = nullptr;
            const unsigned code = static_cast<unsigned>(std::strtoul(hex.c_str(), &end, 16));
            if (hex.size() != 4 || end != hex.c_str() + 4)
                fail("\\u needs four hexadecimal digits");
            appendUtf8(token.text, code);
            pos_ += 4;
            break;
        }
        default: fail(std::string("unknown escape \\") + escaped);
        }
    }
}

std::vector<Token> Lexer::tokens()
{
    std::vector<Token> result;
    for (;;) {
        skipBlanksAndComments();
        if (pos_ >= text_.size())
            break;
        const char c = peek();
        if (c == '#' && atLineStart_) {
            const std::size_t end = text_.find('\n', pos_);
            std::string directive = text_.substr(pos_ + 1, end == std::string::npos ? std::string::npos : end - pos_ - 1);
            while (!directive.empty() && (directive.back() == '\r' || directive.back() == ' '))
                directive.pop_back();
            result.push_back({TokenKind::Directive, directive, 0, line_});
            pos_ = end == std::string::npos ? text_.size() : end;
            continue;
        }
        atLineStart_ = false;
        if (isNameStart(c)) {
            const std::size_t start = pos_;
            while (isNameStart(peek()) || isDigit(peek()))
                ++pos_;
            result.push_back({TokenKind::Name, text_.substr(start, pos_ - start), 0, line_});
        } else if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
            result.push_back(readNumber());
        } else if (c == '"' || c == '\'') {
            result.push_back(readString());
        } else {
            bool found = false;
            for (std::string_view punct : kPuncts) {
                if (std::string_view(text_).substr(pos_, punct.size()) == punct) {
                    result.push_back({TokenKind::Punct, std::string(punct), 0, line_});
                    pos_ += punct.size();
                    found = true;
                    break;
                }
            }
            if (!found)
                fail(std::string("unexpected character '") + c + "'");
        }
    }
    result.push_back({TokenKind::End, "", 0, line_});
    return result;
}

}  // namespace lumarind::movie
