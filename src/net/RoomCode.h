#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/Random.h"
#include "engine/Result.h"
#include "lobby/GameMode.h"
#include "lobby/GameSpeed.h"
#include "lobby/GameType.h"

namespace net {

// The table choice a room code carries. A room this app creates is named by a 14-character code
// "PTMSBBNrrr-rrr": private flag, game type, game mode, game speed, the small blind's position
// in the blinds table (two digits), the seat count, then two random numbers from 100 to 998.
// A friend who types the code in rebuilds the same table choice from it.
struct RoomCodeChoice {
    bool isPrivateTable = false;
    lobby::GameType gameType = lobby::GameType::TEXASHOLDEM;
    lobby::GameMode gameMode = lobby::GameMode::NORMAL;
    lobby::GameSpeed gameSpeed = lobby::GameSpeed::NORMAL;
    int smallBlindIndex = 0;
    int maxPlayers = 0;
};

inline constexpr std::size_t ROOM_CODE_LENGTH = 14;

// A fresh code for the choice; `smallBlindIndex` below 100 and `maxPlayers` below 10.
std::string MakeRoomCode(const RoomCodeChoice& choice, engine::RandomSource& random);

// Reads the choice from the first seven characters of a code as a player typed it; the rest of
// the code only names the room. Refused, with a message for the player: fewer than seven
// characters, a non-digit among the first seven, a game type, mode or speed this app does not
// know, or a small-blind position outside a blinds table of `blindCount` entries.
engine::Result<RoomCodeChoice> ParseRoomCode(std::string_view code, std::size_t blindCount);

}  // namespace net
