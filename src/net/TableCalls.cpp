/*
 * Lists the known table calls and checks the arguments of a received one. CheckShape covers the
 * name and the argument count, and a Read overload for each kind of value tests type and limits.
 * Refusals are worded as sentence endings, so that ArgumentRefused can put the argument's position
 * and name in front.
 */
#include "net/TableCalls.h"

#include <cmath>
#include <variant>

#include "wire/Value.h"

namespace net::calls {
namespace {

std::string_view KindName(const platform::Value& value) {
    if (std::holds_alternative<std::int32_t>(value)) return "an int32";
    if (std::holds_alternative<float>(value)) return "a float";
    if (std::holds_alternative<bool>(value)) return "a bool";
    // Whatever is left counts as a text, so a further kind in the variant would need its own line
    // above.
    return "a text";
}

engine::Error WrongKind(const platform::Value& value, std::string_view expected) {
    return engine::Fail("is " + std::string(KindName(value)) + ", not " + std::string(expected));
}

}  // namespace

const std::vector<CallInfo>& AllCallInfos() {
    // Built once, on the first call, and not changed afterwards; FindCall hands out pointers into
    // this list, and they stay valid because of that.
    static const std::vector<CallInfo> infos = [] {
        std::vector<CallInfo> list;
        TableCalls::ForEach([&]<typename Call>(std::type_identity<Call>) { list.push_back(Call::INFO); });
        return list;
    }();
    return infos;
}

const CallInfo* FindCall(std::string_view name) {
    for (const CallInfo& info : AllCallInfos()) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

namespace detail {

// Both ends of the range are allowed: for 0 to 8, 8 passes and 9 is refused with "is 9, outside 0
// to 8". Like the other overloads, it writes `out` only on success.
engine::Status Read(const platform::Value& value, const IntRange& rule, std::int32_t& out) {
    const auto* number = std::get_if<std::int32_t>(&value);
    if (number == nullptr) return WrongKind(value, "an int32");
    if (*number < rule.min || *number > rule.max) {
        return engine::Fail("is " + std::to_string(*number) + ", outside " + std::to_string(rule.min) + " to " +
                            std::to_string(rule.max));
    }
    out = *number;
    return engine::Ok{};
}

engine::Status Read(const platform::Value& value, const FloatRange& rule, float& out) {
    const auto* number = std::get_if<float>(&value);
    if (number == nullptr) return WrongKind(value, "a float");
    // Must come before the range test: a NaN makes every < false, so with an included minimum it
    // would pass.
    if (!std::isfinite(*number)) return engine::Fail("is " + wire::DescribeValue(value) + ", not a finite number");
    // With a minimum of 0, the value 0 is refused when the minimum is excluded and accepted
    // otherwise.
    const bool below = rule.minExcluded ? !(*number > rule.min) : *number < rule.min;
    if (below) {
        return engine::Fail("is " + wire::DescribeValue(value) + ", not " +
                            (rule.minExcluded ? "above " : "at least ") +
                            wire::DescribeValue(platform::Value(rule.min)));
    }
    out = *number;
    return engine::Ok{};
}

engine::Status Read(const platform::Value& value, const AnyBool&, bool& out) {
    const auto* flag = std::get_if<bool>(&value);
    if (flag == nullptr) return WrongKind(value, "a bool");
    out = *flag;
    return engine::Ok{};
}

engine::Status Read(const platform::Value& value, const TextLimit& rule, std::string& out) {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) return WrongKind(value, "a text");
    // The limit counts bytes, not characters, so a letter that takes two bytes in UTF-8 counts
    // twice.
    if (text->size() > rule.maxBytes) {
        return engine::Fail("is " + std::to_string(text->size()) + " bytes long, more than " +
                            std::to_string(rule.maxBytes));
    }
    out = *text;
    return engine::Ok{};
}

engine::Status CheckShape(const platform::RemoteCall& call, std::string_view name, std::size_t count) {
    if (call.name != name) return engine::Fail(call.name + " is not " + std::string(name));
    if (call.arguments.size() != count) {
        return engine::Fail("takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") + ", not " +
                            std::to_string(call.arguments.size()));
    }
    return engine::Ok{};
}

// Index 1, name "amount" and "is a bool, not a float" give "argument 1 (amount) is a bool, not a
// float".
engine::Error ArgumentRefused(std::size_t index, std::string_view name, const std::string& why) {
    return engine::Fail("argument " + std::to_string(index) + " (" + std::string(name) + ") " + why);
}

}  // namespace detail
}  // namespace net::calls
