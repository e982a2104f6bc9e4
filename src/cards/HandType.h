#pragma once

#include <cstdint>
#include <string_view>

namespace cards {

// The kinds of five-card hands; a greater value is a stronger hand. NONE marks a hand that has
// not been evaluated yet.
enum class HandType : std::int32_t {
    NONE = 0,
    HIGHCARD = 1,
    ONEPAIR = 2,
    TWOPAIR = 3,
    THREEOFKIND = 4,
    STRAIGHT = 5,
    FLUSH = 6,
    FULLHOUSE = 7,
    FOUROFAKIND = 8,
    STRAIGHTFLUSH = 9,
    ROYALFLUSH = 10,
};

inline constexpr int HAND_TYPE_COUNT = 11;

// The member name, as the winning-hand label shows it ("FULLHOUSE").
std::string_view HandTypeName(HandType type);
// The text of the profile's best-winning-hand field ("Full house"; "-" for NONE).
std::string_view HandTypeProfileText(HandType type);

}  // namespace cards
