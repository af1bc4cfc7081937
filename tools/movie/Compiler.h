#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ActionWriter.h"
#include "Ast.h"

namespace lumarind::movie {

// Translates a movie script into the actions of one DoAction tag, run once
// when the movie's only frame is entered.
class Compiler {
public:
    std::vector<std::uint8_t> compile(const StmtList& program);

private:
    struct Loop {
        ActionWriter::Label continueAt;
        ActionWriter::Label breakAt;
    };

    [[noreturn]] void fail(int line, const std::string& message) const;
    void statements(const StmtList& list);
    void statement(const Stmt& stmt);
    void expressionStatement(const Expr& expr);
    void assign(const Expr& expr);
    void function(const Function& function);
    void condition(const Expr& expr, ActionWriter::Label whenFalse);
    void value(const Expr& expr);
    void call(const Expr& expr);
    bool intrinsic(const Expr& call, bool& leavesValue);
    void arguments(const Expr& expr, std::size_t first);
    void binary(const Expr& expr);

    std::string file_;  // of the statement being compiled
    ActionWriter out_;
    std::vector<Loop> loops_;
};

}  // namespace lumarind::movie
