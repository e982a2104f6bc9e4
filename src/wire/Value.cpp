/*
 * Formats property values as text and merges property tables, working on the caller's data alone.
 */
#include "wire/Value.h"

#include <cstdio>

namespace wire {

std::string DescribeValue(const Value& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    if (const auto* f = std::get_if<float>(&value)) {
        char buffer[32];
        // %g keeps six significant digits, so 0.1234567f reads as 0.123457f.
        std::snprintf(buffer, sizeof buffer, "%gf", static_cast<double>(*f));
        return buffer;
    }
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    return "\"" + std::get<std::string>(value) + "\"";
}

std::string DescribeProperties(const Properties& properties) {
    std::string text = "{";
    for (const auto& [key, value] : properties) {
        // Text longer than the opening brace means an entry came before.
        if (text.size() > 1) text += ", ";
        text += key + ": " + DescribeValue(value);
    }
    return text + "}";
}

void MergeProperties(Properties& properties, const Properties& changes) {
    // Replaces the kind too: an int may become text.
    for (const auto& [key, value] : changes) properties.insert_or_assign(key, value);
}

}  // namespace wire
