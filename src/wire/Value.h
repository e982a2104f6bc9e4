#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace wire {

// One argument of a remote call or one property value: the four kinds the game exchanges.
// Build floats with an f suffix (1.5f): a double does not convert to a Value.
using Value = std::variant<std::int32_t, float, bool, std::string>;

// A property table (room or player custom properties). Keys are kept sorted so that a table
// always encodes to the same bytes.
using Properties = std::map<std::string, Value, std::less<>>;

// Readable form for logs and test failures: 7, 1.5f, true, "text".
std::string DescribeValue(const Value& value);
std::string DescribeProperties(const Properties& properties);

// Merges `changes` into `properties`, each key of `changes` replacing the old value.
void MergeProperties(Properties& properties, const Properties& changes);

}  // namespace wire
