#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Json.h"
#include "engine/Result.h"

namespace net {

// The state of a hand that the master sends to a peer joining late ("RPC_SendGameData"). The
// JSON form has these members in this order; the reader takes any member order, leaves missing
// members at their defaults and ignores members it does not know.
struct GameData {
    // The street reached: a CommunityCardsRound value, 0 to 3.
    std::int32_t communityCardsRound = 0;
    std::int32_t smallBlindIndex = 0;
    std::int32_t bigBlindIndex = 0;
    std::int32_t currentTurnIndex = 0;
    // The seat at which the current betting cycle ends, and its companion counter.
    std::int32_t cycleOverIndex = 0;
    std::int32_t cycleOverIndexStreak = 0;
    bool isCardsDistributed = false;
    bool isRoundInProgress = false;
    float potAmount = 0;
    // The deal record as its own JSON text, nested as a string. It is sent even when no cards
    // are dealt yet; the receiver then ignores it.
    std::string cardsData;

    GameData() = default;
    GameData(std::int32_t communityCardsRound, std::int32_t smallBlindIndex, std::int32_t bigBlindIndex,
             std::int32_t currentTurnIndex, std::int32_t cycleOverIndex, std::int32_t cycleOverIndexStreak,
             bool isCardsDistributed, bool isRoundInProgress, float potAmount, std::string cardsData);

    engine::OrderedJson ToJsonValue() const;
    std::string ToJson() const;
    static engine::Result<GameData> FromJsonValue(const engine::OrderedJson& json);
    static engine::Result<GameData> FromJson(std::string_view text);

    bool operator==(const GameData&) const = default;
};

}  // namespace net
