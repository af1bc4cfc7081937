#include "Parser.h"

#include <array>
#include <string_view>
#include <utility>

#include "MovieError.h"

namespace lumarind::movie {
namespace {

// Binary operators from the loosest to the tightest binding level.
const std::array<std::vector<std::string_view>, 6> kBinaryLevels = {{
    {"||"},
    {"&&"},
    {"==", "!=", "===", "!=="},
    {"<", ">", "<=", ">="},
    {"+", "-"},
    {"*", "/", "%"},
}};

bool isAssignable(const Expr& expr)
{
    return expr.kind == Expr::Kind::Name || expr.kind == Expr::Kind::Member || expr.kind == Expr::Kind::Index;
}

}  // namespace

Parser::Parser(std::string file, std::vector<Token> tokens) : file_(std::move(file)), tokens_(std::move(tokens)) {}

void Parser::fail(const std::string& message) const
{
    const Token& token = peek();
    const std::string near = token.kind == TokenKind::End ? "end of file" : "'" + token.text + "'";
    throw MovieError(file_, token.line, message + " (at " + near + ")");
}

const Token& Parser::peek(std::size_t ahead) const
{
    return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
}

bool Parser::isPunct(const char* punct, std::size_t ahead) const
{
    const Token& token = peek(ahead);
    return token.kind == TokenKind::Punct && token.text == punct;
}

bool Parser::isName(const char* name) const
{
    return peek().kind == TokenKind::Name && peek().text == name;
}

bool Parser::accept(const char* punct)
{
    if (!isPunct(punct))
        return false;
    ++pos_;
    return true;
}

void Parser::expect(const char* punct)
{
    if (!accept(punct))
        fail(std::string("expected '") + punct + "'");
}

std::string Parser::expectName()
{
    if (peek().kind != TokenKind::Name)
        fail("expected a name");
    return tokens_[pos_++].text;
}

ExprPtr Parser::make(Expr::Kind kind, std::string text) const
{
    auto expr = std::make_unique<Expr>();
    expr->kind = kind;
    expr->line = peek().line;
    expr->text = std::move(text);
    return expr;
}

StmtList Parser::program()
{
    StmtList statements;
    while (peek().kind != TokenKind::End)
        statements.push_back(statement());
    return statements;
}

StmtList Parser::block()
{
    expect("{");
    StmtList statements;
    while (!accept("}")) {
        if (peek().kind == TokenKind::End)
            fail("block without '}'");
        statements.push_back(statement());
    }
    return statements;
}

// The body of if, while and for: a block or a single statement.
StmtList Parser::bodyOf()
{
    if (isPunct("{"))
        return block();
    StmtList statements;
    statements.push_back(statement());
    return statements;
}

StmtPtr Parser::newStatement(Stmt::Kind kind) const
{
    auto stmt = std::make_unique<Stmt>();
    stmt->kind = kind;
    stmt->file = file_;
    stmt->line = peek().line;
    return stmt;
}

StmtPtr Parser::statement()
{
    auto stmt = newStatement(Stmt::Kind::Block);
    if (peek().kind == TokenKind::Directive) {
        stmt->kind = Stmt::Kind::Directive;
        stmt->text = tokens_[pos_++].text;
    } else if (isPunct("{")) {
        stmt->kind = Stmt::Kind::Block;
        stmt->body = block();
    } else if (isName("function") && peek(1).kind == TokenKind::Name) {
        ++pos_;
        stmt->kind = Stmt::Kind::Function;
        stmt->function = functionRest(expectName());
    } else if (isName("if")) {
        ++pos_;
        stmt->kind = Stmt::Kind::If;
        expect("(");
        stmt->expr = expression();
        expect(")");
        stmt->body = bodyOf();
        if (isName("else")) {
            ++pos_;
            stmt->orElse = bodyOf();
        }
    } else if (isName("while")) {
        ++pos_;
        stmt->kind = Stmt::Kind::While;
        expect("(");
        stmt->expr = expression();
        expect(")");
        stmt->body = bodyOf();
    } else if (isName("for")) {
        ++pos_;
        stmt->kind = Stmt::Kind::For;
        expect("(");
        if (!isPunct(";"))
            stmt->init = simpleStatement();
        expect(";");
        if (!isPunct(";"))
            stmt->expr = expression();
        expect(";");
        if (!isPunct(")"))
            stmt->update = simpleStatement();
        expect(")");
        stmt->body = bodyOf();
    } else if (isName("return")) {
        ++pos_;
        stmt->kind = Stmt::Kind::Return;
        if (!isPunct(";"))
            stmt->expr = expression();
        expect(";");
    } else if (isName("break") || isName("continue")) {
        stmt->kind = isName("break") ? Stmt::Kind::Break : Stmt::Kind::Continue;
        ++pos_;
        expect(";");
    } else {
        stmt = simpleStatement();
        expect(";");
    }
    return stmt;
}

// A var declaration or an expression: what may stand in a for's header.
StmtPtr Parser::simpleStatement()
{
    if (isName("var"))
        return varStatement();
    auto stmt = newStatement(Stmt::Kind::Expression);
    stmt->expr = assignment();
    return stmt;
}

StmtPtr Parser::varStatement()
{
    auto stmt = newStatement(Stmt::Kind::Var);
    ++pos_;
    do {
        stmt->names.push_back(expectName());
        stmt->inits.push_back(accept("=") ? expression() : nullptr);
    } while (accept(","));
    return stmt;
}

std::shared_ptr<Function> Parser::functionRest(std::string name)
{
    auto function = std::make_shared<Function>();
    function->name = std::move(name);
    expect("(");
    if (!accept(")")) {
        do
            function->params.push_back(expectName());
        while (accept(","));
        expect(")");
    }
    function->body = block();
    return function;
}

// Assignments, increments and decrements: only where a statement stands.
ExprPtr Parser::assignment()
{
    for (const char* prefix : {"++", "--"}) {
        if (isPunct(prefix)) {
            auto assign = make(Expr::Kind::Assign, prefix);
            ++pos_;
            assign->parts.push_back(postfix());
            if (!isAssignable(*assign->parts[0]))
                fail(std::string(prefix) + " needs a variable or property");
            return assign;
        }
    }
    ExprPtr target = conditional();
    for (const char* op : {"=", "+=", "-=", "*=", "/=", "++", "--"}) {
        if (!isPunct(op))
            continue;
        if (!isAssignable(*target))
            fail("only a variable or property can be assigned");
        auto assign = make(Expr::Kind::Assign, op);
        ++pos_;
        assign->parts.push_back(std::move(target));
        if (assign->text != "++" && assign->text != "--")
            assign->parts.push_back(expression());
        return assign;
    }
    return target;
}

ExprPtr Parser::expression()
{
    return conditional();
}

ExprPtr Parser::conditional()
{
    ExprPtr condition = binary(0);
    if (!accept("?"))
        return condition;
    auto expr = make(Expr::Kind::Conditional);
    expr->parts.push_back(std::move(condition));
    expr->parts.push_back(conditional());
    expect(":");
    expr->parts.push_back(conditional());
    return expr;
}

ExprPtr Parser::binary(int level)
{
    if (level == static_cast<int>(kBinaryLevels.size()))
        return unary();
    ExprPtr left = binary(level + 1);
    for (;;) {
        const Token& token = peek();
        bool matched = false;
        for (std::string_view op : kBinaryLevels[static_cast<std::size_t>(level)])
            matched = matched || (token.kind == TokenKind::Punct && token.text == op);
        if (!matched)
            return left;
        auto expr = make(Expr::Kind::Binary, token.text);
        ++pos_;
        expr->parts.push_back(std::move(left));
        expr->parts.push_back(binary(level + 1));
        left = std::move(expr);
    }
}

ExprPtr Parser::unary()
{
    if (isPunct("!") || isPunct("-") || isName("typeof")) {
        auto expr = make(Expr::Kind::Unary, peek().text);
        ++pos_;
        ExprPtr operand = unary();
        if (expr->text == "-" && operand->kind == Expr::Kind::Number) {
            operand->number = -operand->number;
            return operand;
        }
        expr->parts.push_back(std::move(operand));
        return expr;
    }
    return postfix();
}

ExprPtr Parser::postfix()
{
    if (isName("new")) {
        auto expr = make(Expr::Kind::New);
        ++pos_;
        expr->parts.push_back(callOrMember(primary(), false));
        for (auto& argument : arguments())
            expr->parts.push_back(std::move(argument));
        return callOrMember(std::move(expr), true);
    }
    return callOrMember(primary(), true);
}

ExprPtr Parser::callOrMember(ExprPtr expr, bool allowCalls)
{
    for (;;) {
        if (isPunct(".")) {
            ++pos_;
            auto member = make(Expr::Kind::Member, expectName());
            member->parts.push_back(std::move(expr));
            expr = std::move(member);
        } else if (isPunct("[")) {
            ++pos_;
            auto index = make(Expr::Kind::Index);
            index->parts.push_back(std::move(expr));
            index->parts.push_back(expression());
            expect("]");
            expr = std::move(index);
        } else if (allowCalls && isPunct("(")) {
            auto call = make(Expr::Kind::Call);
            call->parts.push_back(std::move(expr));
            for (auto& argument : arguments())
                call->parts.push_back(std::move(argument));
            expr = std::move(call);
        } else {
            return expr;
        }
    }
}

std::vector<ExprPtr> Parser::arguments()
{
    std::vector<ExprPtr> result;
    expect("(");
    if (accept(")"))
        return result;
    do
        result.push_back(expression());
    while (accept(","));
    expect(")");
    return result;
}

ExprPtr Parser::primary()
{
    const Token& token = peek();
    if (token.kind == TokenKind::Number) {
        auto expr = make(Expr::Kind::Number);
        expr->number = token.number;
        ++pos_;
        return expr;
    }
    if (token.kind == TokenKind::String) {
        auto expr = make(Expr::Kind::String, token.text);
        ++pos_;
        return expr;
    }
    if (accept("(")) {
        ExprPtr expr = expression();
        expect(")");
        return expr;
    }
    if (accept("[")) {
        auto expr = make(Expr::Kind::ArrayLiteral);
        if (!accept("]")) {
            do
                expr->parts.push_back(expression());
            while (accept(","));
            expect("]");
        }
        return expr;
    }
    if (accept("{")) {
        auto expr = make(Expr::Kind::ObjectLiteral);
        if (!accept("}")) {
            do {
                if (peek().kind != TokenKind::Name && peek().kind != TokenKind::String)
                    fail("expected a property name");
                expr->keys.push_back(tokens_[pos_++].text);
                expect(":");
                expr->parts.push_back(expression());
            } while (accept(","));
            expect("}");
        }
        return expr;
    }
    if (token.kind != TokenKind::Name)
        fail("expected an expression");
    if (token.text == "function") {
        auto expr = make(Expr::Kind::FunctionLiteral);
        ++pos_;
        expr->function = functionRest("");
        return expr;
    }
    static const std::pair<const char*, Expr::Kind> kWords[] = {
        {"true", Expr::Kind::Boolean}, {"false", Expr::Kind::Boolean},         {"null", Expr::Kind::Null},
        {"this", Expr::Kind::This},    {"undefined", Expr::Kind::Undefined},
    };
    for (const auto& [word, kind] : kWords) {
        if (token.text == word) {
            auto expr = make(kind, word);
            expr->flag = token.text == "true";
            ++pos_;
            return expr;
        }
    }
    static const char* const kReserved[] = {"var", "if", "else", "while", "for", "return", "break", "continue", "new", "typeof"};
    for (const char* word : kReserved)
        if (token.text == word)
            fail(std::string("'") + word + "' cannot stand here");
    auto expr = make(Expr::Kind::Name, token.text);
    ++pos_;
    return expr;
}

}  // namespace lumarind::movie
