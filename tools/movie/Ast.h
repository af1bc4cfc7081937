#pragma once

#include <memory>
#include <string>
#include <vector>

// The syntax tree of a movie script: a small subset of ActionScript 1/2.
namespace lumarind::movie {

struct Function;
struct Stmt;
using StmtList = std::vector<std::unique_ptr<Stmt>>;

struct Expr {
    enum class Kind {
        Number,
        String,
        Boolean,
        Null,
        Undefined,
        This,
        Name,         // text: the name
        Member,       // a.text; parts: [a]
        Index,        // a[b]; parts: [a, b]
        Call,         // parts: [callee, arguments...]
        New,          // parts: [constructor, arguments...]
        Unary,        // text: "!", "-" or "typeof"; parts: [operand]
        Binary,       // text: the operator; parts: [left, right]
        Conditional,  // parts: [condition, then, else]
        Assign,       // text: "=", "+=", "-=", "*=", "/=", "++" or "--"; parts: [target, value?]
        FunctionLiteral,
        ObjectLiteral,  // keys, parts: the values
        ArrayLiteral,   // parts: the elements
    };

    Kind kind;
    int line = 0;
    std::string text;
    double number = 0;
    bool flag = false;  // a Boolean's value
    std::vector<std::unique_ptr<Expr>> parts;
    std::vector<std::string> keys;
    std::shared_ptr<Function> function;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Function {
    std::string name;  // empty for a function literal
    std::vector<std::string> params;
    StmtList body;
};

struct Stmt {
    enum class Kind {
        Expression,  // expr
        Var,         // names with inits (a null init: none)
        If,          // expr, body, orElse
        While,       // expr, body
        For,         // init, expr (may be null), update, body
        Return,      // expr (may be null)
        Break,
        Continue,
        Block,       // body
        Function,    // function
        Directive,   // text: the line after "#"
    };

    Kind kind;
    std::string file;  // the source file it was read from, for messages
    int line = 0;
    std::string text;
    ExprPtr expr;
    std::vector<std::string> names;
    std::vector<ExprPtr> inits;
    StmtList body;
    StmtList orElse;
    std::unique_ptr<Stmt> init;
    std::unique_ptr<Stmt> update;
    std::shared_ptr<Function> function;
};
using StmtPtr = std::unique_ptr<Stmt>;

}  // namespace lumarind::movie
