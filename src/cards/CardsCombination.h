#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace cards {

// One choice of community positions (0 to 2 the flop, 3 the turn, 4 the river). A combination
// has three, four or five positions; unused entries stay at -1.
struct CardsCombination {
    std::array<std::int32_t, 5> combination_communityCards{-1, -1, -1, -1, -1};
    std::int32_t count = 0;

    constexpr std::span<const std::int32_t> Positions() const {
        return {combination_communityCards.data(), static_cast<std::size_t>(count)};
    }
};

// Every subset of the stated size of the stated positions, in ascending lexicographic order.
// The order decides which of several equal hands a seat keeps, so it is fixed here rather than
// taken from anywhere that could differ between peers.
inline constexpr std::array<CardsCombination, 4> combination_TURN_3{{
    {{0, 1, 2, -1, -1}, 3},
    {{0, 1, 3, -1, -1}, 3},
    {{0, 2, 3, -1, -1}, 3},
    {{1, 2, 3, -1, -1}, 3},
}};
inline constexpr std::array<CardsCombination, 1> combination_TURN_4{{
    {{0, 1, 2, 3, -1}, 4},
}};
inline constexpr std::array<CardsCombination, 10> combination_RIVER_3{{
    {{0, 1, 2, -1, -1}, 3},
    {{0, 1, 3, -1, -1}, 3},
    {{0, 1, 4, -1, -1}, 3},
    {{0, 2, 3, -1, -1}, 3},
    {{0, 2, 4, -1, -1}, 3},
    {{0, 3, 4, -1, -1}, 3},
    {{1, 2, 3, -1, -1}, 3},
    {{1, 2, 4, -1, -1}, 3},
    {{1, 3, 4, -1, -1}, 3},
    {{2, 3, 4, -1, -1}, 3},
}};
inline constexpr std::array<CardsCombination, 5> combination_RIVER_4{{
    {{0, 1, 2, 3, -1}, 4},
    {{0, 1, 2, 4, -1}, 4},
    {{0, 1, 3, 4, -1}, 4},
    {{0, 2, 3, 4, -1}, 4},
    {{1, 2, 3, 4, -1}, 4},
}};
inline constexpr std::array<CardsCombination, 1> combination_RIVER_5{{
    {{0, 1, 2, 3, 4}, 5},
}};

}  // namespace cards
