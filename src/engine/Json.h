#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

// JSON whose objects keep their members in insertion order and whose floats are 32-bit, so a
// record writes its members in declaration order and 0.1f is written "0.1", not
// "0.10000000149011612". The wire records (deal record, snapshots, user record) use it.
using OrderedJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                         std::uint64_t, float>;

}  // namespace engine
