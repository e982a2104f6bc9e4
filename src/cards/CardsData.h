#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cards/Card.h"
#include "engine/Result.h"

namespace cards {

// Sizes of the deal record: one entry per seat of the largest table, four hole-card slots
// (Texas Hold'em leaves slots 2 and 3 empty) and the five community positions.
inline constexpr int MAX_SEATS = 9;
inline constexpr int RECORD_HOLE_SLOTS = 4;
inline constexpr int RECORD_COMMUNITY_SLOTS = 5;

// The hole cards of one seat by card index; NO_CARD (-1) marks an empty slot.
struct PlayersCardInfo {
    std::array<std::int32_t, RECORD_HOLE_SLOTS> cardIndices{NO_CARD, NO_CARD, NO_CARD, NO_CARD};

    friend bool operator==(const PlayersCardInfo&, const PlayersCardInfo&) = default;
};

// The whole deal of a hand, as the master draws it and every peer applies it: every seat's
// hole cards (entry i for seat i) and the five community cards.
struct CardsData {
    std::array<PlayersCardInfo, MAX_SEATS> playersCardInfo{};
    std::array<std::int32_t, RECORD_COMMUNITY_SLOTS> communityCardsIndices{NO_CARD, NO_CARD, NO_CARD, NO_CARD, NO_CARD};

    // Sets every slot to NO_CARD.
    void Clear();

    // The wire form: compact JSON with the fields in declaration order, for example
    // {"playersCardInfo":[{"cardIndices":[3,17,-1,-1]},...],"communityCardsIndices":[...]}.
    std::string ToJson() const;

    // Reads the wire form. Keys are taken by name; missing keys leave their slots empty and
    // unknown keys are ignored. Text that is not a record of this shape (bad JSON, a field of
    // the wrong type, more entries than the record holds, a number that is not a 32-bit whole
    // number) gives an error and no record.
    static engine::Result<CardsData> FromJson(std::string_view text);

    friend bool operator==(const CardsData&, const CardsData&) = default;
};

}  // namespace cards
