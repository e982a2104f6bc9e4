/*
 * Turns a hand type into one of two fixed texts by using its number as an index, so both arrays
 * must follow the order of the enum's values.
 */
#include "cards/HandType.h"

#include <array>

namespace cards {
namespace {

constexpr std::array<std::string_view, HAND_TYPE_COUNT> NAMES{
    "NONE",  "HIGHCARD",  "ONEPAIR",     "TWOPAIR",       "THREEOFKIND", "STRAIGHT",
    "FLUSH", "FULLHOUSE", "FOUROFAKIND", "STRAIGHTFLUSH", "ROYALFLUSH",
};

constexpr std::array<std::string_view, HAND_TYPE_COUNT> PROFILE_TEXTS{
    "-",     "High card",  "One pair",       "Two pair",       "Three of a kind", "Straight",
    "Flush", "Full house", "Four of a kind", "Straight flush", "Royal flush",
};

// Values past the arrays fall back to entry 0; a negative one becomes a huge size_t and does too.
std::size_t Slot(HandType type) {
    const auto value = static_cast<std::size_t>(type);
    return value < NAMES.size() ? value : 0;
}

}  // namespace

std::string_view HandTypeName(HandType type) {
    return NAMES[Slot(type)];
}
std::string_view HandTypeProfileText(HandType type) {
    return PROFILE_TEXTS[Slot(type)];
}

}  // namespace cards
