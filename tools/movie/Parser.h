#pragma once

#include <string>
#include <vector>

#include "Ast.h"
#include "Lexer.h"

namespace lumarind::movie {

// Builds the syntax tree of one source file by recursive descent. Directives
// are handed on as statements; the parser gives them no meaning.
class Parser {
public:
    Parser(std::string file, std::vector<Token> tokens);

    StmtList program();

private:
    [[noreturn]] void fail(const std::string& message) const;
    const Token& peek(std::size_t ahead = 0) const;
    bool isPunct(const char* punct, std::size_t ahead = 0) const;
    bool isName(const char* name) const;
    bool accept(const char* punct);
    void expect(const char* punct);
    std::string expectName();

    StmtPtr newStatement(Stmt::Kind kind) const;
    StmtPtr statement();
    StmtPtr simpleStatement();
    StmtPtr varStatement();
    StmtList block();
    StmtList bodyOf();
    std::shared_ptr<Function> functionRest(std::string name);

    ExprPtr expression();
    ExprPtr assignment();
    ExprPtr conditional();
    ExprPtr binary(int level);
    ExprPtr unary();
    ExprPtr postfix();
    ExprPtr callOrMember(ExprPtr expr, bool allowCalls);
    ExprPtr primary();
    std::vector<ExprPtr> arguments();
    ExprPtr make(Expr::Kind kind, std::string text = {}) const;

    std::string file_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
};

}  // namespace lumarind::movie
