/*
 * Reads typed values out of a property map by way of text: the lookup finds the value, it is
 * spelled out, and a parser reads that text as the wanted type. A native 40 and the text "40"
 * therefore both give the integer 40.
 */
#include "net/PropertyText.h"

#include <variant>

#include "net/NumberText.h"

namespace net {

std::string ValueText(const wire::Value& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    if (const auto* f = std::get_if<float>(&value)) return FormatShortest(*f);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    // Whatever is not one of the three types above must be a string here, since std::get throws
    // otherwise.
    return std::get<std::string>(value);
}

const wire::Value* FindProperty(const wire::Properties& properties, std::string_view key) {
    const auto it = properties.find(key);
    // The pointer refers into the caller's map and lasts only as long as that entry.
    return it == properties.end() ? nullptr : &it->second;
}

bool ReadFlag(const wire::Properties& properties, std::string_view key) {
    const wire::Value* value = FindProperty(properties, key);
    if (value == nullptr) return false;
    auto parsed = ParseBoolean(ValueText(*value));
    return parsed.ok() && *parsed;
}

std::optional<int> ReadInt(const wire::Properties& properties, std::string_view key) {
    const wire::Value* value = FindProperty(properties, key);
    if (value == nullptr) return std::nullopt;
    auto parsed = ParseInt32(ValueText(*value));
    if (!parsed.ok()) return std::nullopt;
    return *parsed;
}

std::optional<float> ReadFloat(const wire::Properties& properties, std::string_view key) {
    const wire::Value* value = FindProperty(properties, key);
    if (value == nullptr) return std::nullopt;
    auto parsed = ParseFloat(ValueText(*value));
    if (!parsed.ok()) return std::nullopt;
    return *parsed;
}

}  // namespace net
