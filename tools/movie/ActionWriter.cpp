#include "ActionWriter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace lumarind::movie {
namespace {

constexpr std::size_t kUnbound = std::numeric_limits<std::size_t>::max();

// Push value types.
constexpr std::uint8_t kPushString = 0;
constexpr std::uint8_t kPushNull = 2;
constexpr std::uint8_t kPushUndefined = 3;
constexpr std::uint8_t kPushBoolean = 5;
constexpr std::uint8_t kPushDouble = 6;
constexpr std::uint8_t kPushInteger = 7;

void putU16(std::vector<std::uint8_t>& out, std::size_t value)
{
    if (value > 0xFFFF)
        throw std::runtime_error("action too long for its 16-bit size");
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putString(std::vector<std::uint8_t>& out, const std::string& text)
{
    if (text.find('\0') != std::string::npos)
        throw std::runtime_error("a string of a movie cannot hold a NUL character");
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

}  // namespace

void ActionWriter::record(std::uint8_t code, const std::vector<std::uint8_t>& payload)
{
    bytes_.push_back(code);
    if (code < 0x80)
        return;
    putU16(bytes_, payload.size());
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
}

void ActionWriter::emit(std::uint8_t code)
{
    if (code >= 0x80)
        throw std::logic_error("emit() is for actions without payload");
    record(code, {});
}

void ActionWriter::pushString(const std::string& text)
{
    std::vector<std::uint8_t> payload{kPushString};
    putString(payload, text);
    record(op::kPush, payload);
}

void ActionWriter::pushNumber(double value)
{
    std::vector<std::uint8_t> payload;
    // Small whole numbers as integers; everything else (including -0) as a double.
    if (value >= 0 && value <= std::numeric_limits<std::int32_t>::max() && std::floor(value) == value &&
        !std::signbit(value)) {
        payload.push_back(kPushInteger);
        putU32(payload, static_cast<std::uint32_t>(value));
    } else {
        // A pushed double keeps its two 32-bit halves high one first, each little-endian.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        payload.push_back(kPushDouble);
        putU32(payload, static_cast<std::uint32_t>(bits >> 32));
        putU32(payload, static_cast<std::uint32_t>(bits));
    }
    record(op::kPush, payload);
}

void ActionWriter::pushBoolean(bool value)
{
    record(op::kPush, {kPushBoolean, static_cast<std::uint8_t>(value ? 1 : 0)});
}

void ActionWriter::pushNull()
{
    record(op::kPush, {kPushNull});
}

void ActionWriter::pushUndefined()
{
    record(op::kPush, {kPushUndefined});
}

void ActionWriter::getUrl2(std::uint8_t flags)
{
    record(op::kGetURL2, {flags});
}

ActionWriter::Label ActionWriter::newLabel()
{
    labels_.push_back(kUnbound);
    return labels_.size() - 1;
}

void ActionWriter::bind(Label label)
{
    labels_.at(label) = bytes_.size();
}

void ActionWriter::branch(std::uint8_t code, Label label)
{
    record(code, {0, 0});
    fixups_.push_back({bytes_.size() - 2, label});
}

void ActionWriter::jump(Label label)
{
    branch(op::kJump, label);
}

void ActionWriter::branchIf(Label label)
{
    branch(op::kIf, label);
}

std::size_t ActionWriter::beginFunction(const std::string& name, const std::vector<std::string>& params)
{
    std::vector<std::uint8_t> payload;
    putString(payload, name);
    putU16(payload, params.size());
    for (const auto& param : params)
        putString(payload, param);
    putU16(payload, 0);  // the body's size, known at its end
    record(op::kDefineFunction, payload);
    return bytes_.size();
}

void ActionWriter::endFunction(std::size_t function)
{
    const std::size_t size = bytes_.size() - function;
    if (size > 0xFFFF)
        throw std::runtime_error("function body longer than 65535 bytes");
    bytes_[function - 2] = static_cast<std::uint8_t>(size & 0xFF);
    bytes_[function - 1] = static_cast<std::uint8_t>(size >> 8);
}

std::vector<std::uint8_t> ActionWriter::finish()
{
    for (const Fixup& fixup : fixups_) {
        const std::size_t target = labels_.at(fixup.label);
        if (target == kUnbound)
            throw std::runtime_error("branch to a label that was never placed");
        // Offsets count from the action after the branch.
        const auto offset = static_cast<long>(target) - static_cast<long>(fixup.offsetAt + 2);
        if (offset < std::numeric_limits<std::int16_t>::min() || offset > std::numeric_limits<std::int16_t>::max())
            throw std::runtime_error("branch out of reach of a 16-bit offset");
        const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(offset));
        bytes_[fixup.offsetAt] = static_cast<std::uint8_t>(value & 0xFF);
        bytes_[fixup.offsetAt + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    std::vector<std::uint8_t> result = bytes_;
    result.push_back(0);
    return result;
}

}  // namespace lumarind::movie
