#pragma once

#include <cstdint>

#include "engine/Json.h"
#include "net/JsonFieldReader.h"

namespace account {

// The play statistics of the user record.
struct Stats {
    std::int32_t roundsPlayed = 0;
    std::int32_t roundsWon = 0;
    // The best HandType value that won a pot; 0 for none.
    std::int32_t bestWinningHand = 0;
    float highestBetPlayed = 0;
    float biggestPotWon = 0;
    // Reserved: nothing changes it, but stored records carry it.
    float timePlayed_minutes = 0;

    engine::OrderedJson ToJsonValue() const;
    void ReadFields(net::JsonFieldReader& reader);

    bool operator==(const Stats&) const = default;
};

}  // namespace account
