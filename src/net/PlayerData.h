#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Json.h"
#include "engine/Result.h"

namespace net {

// The state of one seat, sent by "RPC_SendMyPlayerInfo". The JSON form has these members in
// this order; the reader takes any member order, leaves missing members at their defaults and
// ignores members it does not know.
struct PlayerData {
    // The absolute seat index the record describes.
    std::int32_t playerIndex = 0;
    std::string playerName;
    float playerBalance = 0;
    std::int32_t avatarIndex = 0;
    bool isOccupied = false;
    bool isActive = false;
    bool isBot = false;
    // The seat's bet in the current betting round (the name is the wire's).
    float betAmountInCurrentHand = 0;
    bool isFolded = false;
    bool isAllIn = false;
    float sidePot = 0;
    // What the seat has put into the pot in the current hand, every betting round's bets
    // together: a peer seated during the hand settles the showdown's pots by it. A record from an
    // older peer has none; the seat then reads 0 and the showdown pays by the entitlements.
    float contributedInHand = 0;

    engine::OrderedJson ToJsonValue() const;
    std::string ToJson() const;
    static engine::Result<PlayerData> FromJsonValue(const engine::OrderedJson& json);
    static engine::Result<PlayerData> FromJson(std::string_view text);

    bool operator==(const PlayerData&) const = default;
};

}  // namespace net
