#pragma once

#include <cstdint>
#include <string_view>

namespace table {

// A move of a seat; the numbers travel in move messages.
enum class MoveType : std::int32_t {
    NONE = 0,
    SMALL_BLIND = 1,
    BIG_BLIND = 2,
    FOLD = 3,
    CHECK = 4,
    CALL = 5,
    BET = 6,
    RAISE = 7,
    ALLIN = 8,
};

inline constexpr int MOVE_TYPE_COUNT = 9;

std::string_view MoveTypeName(MoveType type);

// The phases of a table. No field holds one: the flags of GameManager carry the phase.
enum class GameState : std::int32_t {
    WAITING_FOR_PLAYERS = 0,
    WAITING_BEFORE_ROUND_START = 1,
    STARTING_ROUND = 2,
    DISTRIBUTING_CARDS = 3,
    ROUND_IN_PROGRESS = 4,
    ROUND_ENDED = 5,
};

// What a tip to the dealer costs the tipping seat.
inline constexpr float DEALER_TIP = 50;

// The amounts of the table.
struct TableInfo {
    float smallBlindAmount = 0;
    float bigBlindAmount = 0;
    float potAmount = 0;
};

// The table's sounds; the screen has one clip for each.
enum class SoundType { CARDS_SHUFFLE = 0, CARDS_DISTRIBUTE = 1, CARDS_OPEN_CC = 2, CHIPS_MOVE = 3, CHIPS_WIN = 4 };

// The pre-selected action of the passive bar.
enum class AutoMoveType : std::int32_t { NONE = 0, FOLD = 1, CHECK_OR_FOLD = 2, CALL = 3, CALL_ANY = 4 };

}  // namespace table
