#include "Compiler.h"

#include <map>
#include <utility>

#include "MovieError.h"

namespace lumarind::movie {

void Compiler::fail(int line, const std::string& message) const
{
    throw MovieError(file_, line, message);
}

std::vector<std::uint8_t> Compiler::compile(const StmtList& program)
{
    statements(program);
    // A movie of one frame stops there; its script must not run twice.
    out_.emit(op::kStop);
    return out_.finish();
}

// Function declarations come first, so that code may call a function declared
// further down, as in ActionScript.
void Compiler::statements(const StmtList& list)
{
    for (const auto& stmt : list)
        if (stmt->kind == Stmt::Kind::Function)
            statement(*stmt);
    for (const auto& stmt : list)
        if (stmt->kind != Stmt::Kind::Function)
            statement(*stmt);
}

void Compiler::statement(const Stmt& stmt)
{
    // A statement and everything inside it come from one file: includes stand
    // only at the top of a file.
    file_ = stmt.file;
    switch (stmt.kind) {
    case Stmt::Kind::Expression:
        expressionStatement(*stmt.expr);
        break;
    case Stmt::Kind::Var:
        for (std::size_t i = 0; i < stmt.names.size(); ++i) {
            out_.pushString(stmt.names[i]);
            if (stmt.inits[i]) {
                value(*stmt.inits[i]);
                out_.emit(op::kDefineLocal);
            } else {
                out_.emit(op::kDefineLocal2);
            }
        }
        break;
    case Stmt::Kind::Function:
        out_.pushString(stmt.function->name);
        function(*stmt.function);
        out_.emit(op::kDefineLocal);
        break;
    case Stmt::Kind::If: {
        const auto orElse = out_.newLabel();
        const auto end = out_.newLabel();
        condition(*stmt.expr, orElse);
        statements(stmt.body);
        if (!stmt.orElse.empty())
            out_.jump(end);
        out_.bind(orElse);
        statements(stmt.orElse);
        out_.bind(end);
        break;
    }
    case Stmt::Kind::While:
    case Stmt::Kind::For: {
        if (stmt.init)
            statement(*stmt.init);
        const auto top = out_.newLabel();
        const auto next = out_.newLabel();
        const auto end = out_.newLabel();
        out_.bind(top);
        if (stmt.expr)
            condition(*stmt.expr, end);
        loops_.push_back({next, end});
        statements(stmt.body);
        loops_.pop_back();
        out_.bind(next);
        if (stmt.update)
            statement(*stmt.update);
        out_.jump(top);
        out_.bind(end);
        break;
    }
    case Stmt::Kind::Return:
        if (stmt.expr)
            value(*stmt.expr);
        else
            out_.pushUndefined();
        out_.emit(op::kReturn);
        break;
    case Stmt::Kind::Break:
    case Stmt::Kind::Continue:
        if (loops_.empty())
            fail(stmt.line, "break or continue outside a loop");
        out_.jump(stmt.kind == Stmt::Kind::Break ? loops_.back().breakAt : loops_.back().continueAt);
        break;
    case Stmt::Kind::Block:
        statements(stmt.body);
        break;
    case Stmt::Kind::Directive:
        fail(stmt.line, "directive '#" + stmt.text + "' is only allowed at the top of a file");
    }
}

void Compiler::expressionStatement(const Expr& expr)
{
    if (expr.kind == Expr::Kind::Assign) {
        assign(expr);
        return;
    }
    if (expr.kind != Expr::Kind::Call)
        fail(expr.line, "an expression that does nothing");
    bool leavesValue = true;
    if (!intrinsic(expr, leavesValue))
        call(expr);
    if (leavesValue)
        out_.emit(op::kPop);
}

void Compiler::assign(const Expr& expr)
{
    const Expr& target = *expr.parts[0];
    // The target's object and name, or the variable's name, stay on the stack
    // under the new value for SetMember or SetVariable.
    auto pushTarget = [&] {
        if (target.kind == Expr::Kind::Name) {
            out_.pushString(target.text);
        } else {
            value(*target.parts[0]);
            if (target.kind == Expr::Kind::Member)
                out_.pushString(target.text);
            else
                value(*target.parts[1]);
        }
    };
    pushTarget();
    if (expr.text == "=") {
        value(*expr.parts[1]);
    } else {
        value(target);
        if (expr.text == "++" || expr.text == "--") {
            out_.emit(expr.text == "++" ? op::kIncrement : op::kDecrement);
        } else {
            static const std::map<std::string, std::uint8_t> kCompound = {
                {"+=", op::kAdd2}, {"-=", op::kSubtract}, {"*=", op::kMultiply}, {"/=", op::kDivide}};
            value(*expr.parts[1]);
            out_.emit(kCompound.at(expr.text));
        }
    }
    out_.emit(target.kind == Expr::Kind::Name ? op::kSetVariable : op::kSetMember);
}

void Compiler::function(const Function& function)
{
    std::vector<Loop> outer = std::exchange(loops_, {});
    const std::size_t body = out_.beginFunction("", function.params);
    for (const auto& stmt : function.body)
        if (stmt->kind == Stmt::Kind::Directive)
            fail(stmt->line, "directive inside a function");
    statements(function.body);
    out_.endFunction(body);
    loops_ = std::move(outer);
}

// Branches to whenFalse unless the expression is true.
void Compiler::condition(const Expr& expr, ActionWriter::Label whenFalse)
{
    value(expr);
    out_.emit(op::kNot);
    out_.branchIf(whenFalse);
}

void Compiler::value(const Expr& expr)
{
    switch (expr.kind) {
    case Expr::Kind::Number: out_.pushNumber(expr.number); break;
    case Expr::Kind::String: out_.pushString(expr.text); break;
    case Expr::Kind::Boolean: out_.pushBoolean(expr.flag); break;
    case Expr::Kind::Null: out_.pushNull(); break;
    case Expr::Kind::Undefined: out_.pushUndefined(); break;
    case Expr::Kind::This:
    case Expr::Kind::Name:
        out_.pushString(expr.text);
        out_.emit(op::kGetVariable);
        break;
    case Expr::Kind::Member:
        value(*expr.parts[0]);
        out_.pushString(expr.text);
        out_.emit(op::kGetMember);
        break;
    case Expr::Kind::Index:
        value(*expr.parts[0]);
        value(*expr.parts[1]);
        out_.emit(op::kGetMember);
        break;
    case Expr::Kind::Call: {
        bool leavesValue = true;
        if (intrinsic(expr, leavesValue)) {
            if (!leavesValue)
                fail(expr.line, expr.parts[0]->text + "() has no value");
        } else {
            call(expr);
        }
        break;
    }
    case Expr::Kind::New: {
        const Expr& callee = *expr.parts[0];
        arguments(expr, 1);
        if (callee.kind == Expr::Kind::Name) {
            out_.pushString(callee.text);
            out_.emit(op::kNewObject);
        } else if (callee.kind == Expr::Kind::Member) {
            value(*callee.parts[0]);
            out_.pushString(callee.text);
            out_.emit(op::kNewMethod);
        } else {
            fail(expr.line, "new needs a name or a property");
        }
        break;
    }
    case Expr::Kind::Unary:
        if (expr.text == "-") {
            out_.pushNumber(0);
            value(*expr.parts[0]);
            out_.emit(op::kSubtract);
        } else {
            value(*expr.parts[0]);
            out_.emit(expr.text == "!" ? op::kNot : op::kTypeOf);
        }
        break;
    case Expr::Kind::Binary: binary(expr); break;
    case Expr::Kind::Conditional: {
        const auto orElse = out_.newLabel();
        const auto end = out_.newLabel();
        condition(*expr.parts[0], orElse);
        value(*expr.parts[1]);
        out_.jump(end);
        out_.bind(orElse);
        value(*expr.parts[2]);
        out_.bind(end);
        break;
    }
    case Expr::Kind::Assign: fail(expr.line, "an assignment can only stand as a statement");
    case Expr::Kind::FunctionLiteral: function(*expr.function); break;
    case Expr::Kind::ObjectLiteral:
        for (std::size_t i = 0; i < expr.keys.size(); ++i) {
            out_.pushString(expr.keys[i]);
            value(*expr.parts[i]);
        }
        out_.pushNumber(static_cast<double>(expr.keys.size()));
        out_.emit(op::kInitObject);
        break;
    case Expr::Kind::ArrayLiteral:
        for (auto it = expr.parts.rbegin(); it != expr.parts.rend(); ++it)
            value(**it);
        out_.pushNumber(static_cast<double>(expr.parts.size()));
        out_.emit(op::kInitArray);
        break;
    }
}

void Compiler::binary(const Expr& expr)
{
    const std::string& op = expr.text;
    if (op == "&&" || op == "||") {
        // The left value stays as the result when it decides; else the right one.
        const auto end = out_.newLabel();
        value(*expr.parts[0]);
        out_.emit(op::kPushDuplicate);
        if (op == "&&")
            out_.emit(op::kNot);
        out_.branchIf(end);
        out_.emit(op::kPop);
        value(*expr.parts[1]);
        out_.bind(end);
        return;
    }
    static const std::map<std::string, std::pair<std::uint8_t, bool>> kOps = {
        {"+", {op::kAdd2, false}},      {"-", {op::kSubtract, false}},     {"*", {op::kMultiply, false}},
        {"/", {op::kDivide, false}},    {"%", {op::kModulo, false}},       {"==", {op::kEquals2, false}},
        {"!=", {op::kEquals2, true}},   {"===", {op::kStrictEquals, false}}, {"!==", {op::kStrictEquals, true}},
        {"<", {op::kLess2, false}},     {">", {op::kGreater, false}},      {"<=", {op::kGreater, true}},
        {">=", {op::kLess2, true}},
    };
    const auto& [code, negate] = kOps.at(op);
    value(*expr.parts[0]);
    value(*expr.parts[1]);
    out_.emit(code);
    if (negate)
        out_.emit(op::kNot);
}

// Arguments go on the stack last first, then their count.
void Compiler::arguments(const Expr& expr, std::size_t first)
{
    for (std::size_t i = expr.parts.size(); i > first; --i)
        value(*expr.parts[i - 1]);
    out_.pushNumber(static_cast<double>(expr.parts.size() - first));
}

void Compiler::call(const Expr& expr)
{
    const Expr& callee = *expr.parts[0];
    arguments(expr, 1);
    switch (callee.kind) {
    case Expr::Kind::Name:
        out_.pushString(callee.text);
        out_.emit(op::kCallFunction);
        break;
    case Expr::Kind::Member:
        value(*callee.parts[0]);
        out_.pushString(callee.text);
        out_.emit(op::kCallMethod);
        break;
    case Expr::Kind::Index:
        value(*callee.parts[0]);
        value(*callee.parts[1]);
        out_.emit(op::kCallMethod);
        break;
    default:
        // A function value: CallMethod with an undefined name calls the value itself.
        value(callee);
        out_.pushUndefined();
        out_.emit(op::kCallMethod);
    }
}

// The global functions that are actions rather than functions of the player.
bool Compiler::intrinsic(const Expr& call, bool& leavesValue)
{
    const Expr& callee = *call.parts[0];
    if (callee.kind != Expr::Kind::Name)
        return false;
    const std::string& name = callee.text;
    const std::size_t count = call.parts.size() - 1;
    auto needArguments = [&](std::size_t wanted) {
        if (count != wanted)
            fail(call.line, name + "() takes " + std::to_string(wanted) + " argument(s)");
    };
    if (name == "getURL") {
        // getURL(url, window): the window is popped first, so it goes on last.
        needArguments(2);
        value(*call.parts[1]);
        value(*call.parts[2]);
        out_.getUrl2(0);
        leavesValue = false;
    } else if (name == "fscommand") {
        // The player hands "FSCommand:<command>" with its argument to the page.
        needArguments(2);
        const Expr& command = *call.parts[1];
        if (command.kind == Expr::Kind::String) {
            out_.pushString("FSCommand:" + command.text);
        } else {
            out_.pushString("FSCommand:");
            value(command);
            out_.emit(op::kAdd2);
        }
        value(*call.parts[2]);
        out_.getUrl2(0);
        leavesValue = false;
    } else if (name == "trace") {
        needArguments(1);
        value(*call.parts[1]);
        out_.emit(op::kTrace);
        leavesValue = false;
    } else if (name == "getTimer") {
        needArguments(0);
        out_.emit(op::kGetTime);
        leavesValue = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace lumarind::movie
