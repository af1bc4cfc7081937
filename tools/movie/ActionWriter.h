#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumarind::movie {

// AVM1 action codes (SWF 7) the compiler emits.
namespace op {
inline constexpr std::uint8_t kStop = 0x07;
inline constexpr std::uint8_t kSubtract = 0x0B;
inline constexpr std::uint8_t kMultiply = 0x0C;
inline constexpr std::uint8_t kDivide = 0x0D;
inline constexpr std::uint8_t kNot = 0x12;
inline constexpr std::uint8_t kPop = 0x17;
inline constexpr std::uint8_t kGetVariable = 0x1C;
inline constexpr std::uint8_t kSetVariable = 0x1D;
inline constexpr std::uint8_t kTrace = 0x26;
inline constexpr std::uint8_t kGetTime = 0x34;
inline constexpr std::uint8_t kDefineLocal = 0x3C;
inline constexpr std::uint8_t kCallFunction = 0x3D;
inline constexpr std::uint8_t kReturn = 0x3E;
inline constexpr std::uint8_t kModulo = 0x3F;
inline constexpr std::uint8_t kNewObject = 0x40;
inline constexpr std::uint8_t kDefineLocal2 = 0x41;
inline constexpr std::uint8_t kInitArray = 0x42;
inline constexpr std::uint8_t kInitObject = 0x43;
inline constexpr std::uint8_t kTypeOf = 0x44;
inline constexpr std::uint8_t kAdd2 = 0x47;
inline constexpr std::uint8_t kLess2 = 0x48;
inline constexpr std::uint8_t kEquals2 = 0x49;
inline constexpr std::uint8_t kPushDuplicate = 0x4C;
inline constexpr std::uint8_t kGetMember = 0x4E;
inline constexpr std::uint8_t kSetMember = 0x4F;
inline constexpr std::uint8_t kIncrement = 0x50;
inline constexpr std::uint8_t kDecrement = 0x51;
inline constexpr std::uint8_t kCallMethod = 0x52;
inline constexpr std::uint8_t kNewMethod = 0x53;
inline constexpr std::uint8_t kStrictEquals = 0x66;
inline constexpr std::uint8_t kGreater = 0x67;
// Actions from 0x80 on carry a payload.
inline constexpr std::uint8_t kPush = 0x96;
inline constexpr std::uint8_t kJump = 0x99;
inline constexpr std::uint8_t kGetURL2 = 0x9A;
inline constexpr std::uint8_t kDefineFunction = 0x9B;
inline constexpr std::uint8_t kIf = 0x9D;
}  // namespace op

// The assembler under the compiler: writes action records, with labels for
// branches and function bodies whose sizes are filled in at their end.
class ActionWriter {
public:
    using Label = std::size_t;

    void emit(std::uint8_t code);
    void pushString(const std::string& text);
    void pushNumber(double value);
    void pushBoolean(bool value);
    void pushNull();
    void pushUndefined();
    void getUrl2(std::uint8_t flags);

    Label newLabel();
    void bind(Label label);
    void jump(Label label);
    void branchIf(Label label);  // pops a value; branches when it is true

    // DefineFunction: the actions written until endFunction are its body.
    std::size_t beginFunction(const std::string& name, const std::vector<std::string>& params);
    void endFunction(std::size_t function);

    // The action records followed by the end action. Throws std::runtime_error
    // for a branch to a label never bound or out of reach.
    std::vector<std::uint8_t> finish();

private:
    void record(std::uint8_t code, const std::vector<std::uint8_t>& payload);
    void branch(std::uint8_t code, Label label);

    struct Fixup {
        std::size_t offsetAt;  // where the SI16 goes
        Label label;
    };

    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> labels_;  // position, or npos while unbound
    std::vector<Fixup> fixups_;
};

}  // namespace lumarind::movie
