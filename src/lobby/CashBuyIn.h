#pragma once

#include <algorithm>

namespace lobby {

// The buy-in range of a cash table, in small blinds.
inline constexpr float MINIMUM_BUY_IN_BLINDS = 40;
inline constexpr float MAXIMUM_BUY_IN_BLINDS = 200;

inline float GetMinimumBuyIn(float smallBlind) { return MINIMUM_BUY_IN_BLINDS * smallBlind; }
inline float GetMaximumBuyIn(float smallBlind) { return MAXIMUM_BUY_IN_BLINDS * smallBlind; }

// The buy-in at the maximum: the maximum buy-in when the player holds more chips, otherwise all
// of them. The table takes each bet from the player's chips, so a buy-in above them would drive
// the chips below zero.
inline float BuyInAtMaximum(float smallBlind, float chips) {
    return std::max(0.0f, std::min(GetMaximumBuyIn(smallBlind), chips));
}

}  // namespace lobby
