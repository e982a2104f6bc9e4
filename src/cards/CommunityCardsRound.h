#pragma once

#include <cstdint>

namespace cards {

// The street a hand has reached, counted by the community-card openings. The table flow keeps
// the counter; the cards layer reads it to know which community cards are open and which
// candidate hands exist. Values above RIVER may occur (an opening call after the river still
// raises the counter) and count as the river.
enum class CommunityCardsRound : std::int32_t { NONE = 0, FLOP = 1, TURN = 2, RIVER = 3 };

}  // namespace cards
