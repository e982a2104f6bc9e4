#pragma once

#include <cstdint>

#include "cards/Card.h"
#include "cards/FixedList.h"
#include "cards/HandType.h"

namespace cards {

inline constexpr std::size_t HAND_SIZE = 5;

using HandWeights = FixedList<std::int32_t, HAND_SIZE>;
using HandCards = FixedList<Card*, HAND_SIZE>;

// One evaluated five-card hand. Hands compare by type first and then weight by weight from the
// first; hands of one type always carry the same number of weights.
class Hand {
public:
    HandType handType = HandType::NONE;
    // Tie-break key: the rank of the set that makes the type, then the second set, then the
    // kickers from high to low (see HandEvaluator).
    HandWeights weights;
    // The five cards in ascending rank order; equal ranks keep the order they were offered in.
    HandCards list_Cards;

    void Clear() {
        handType = HandType::NONE;
        weights.clear();
        list_Cards.clear();
    }
};

}  // namespace cards
