/*
 * Packs a table's settings into the leading seven digits of a room code and reads them back, with
 * random digits filling the rest. For 1000035482-917 the fields are private 1, type 0, mode 0,
 * speed 0, blind position 03, five seats, then the random 482 and 917.
 */
#include "net/RoomCode.h"

#include <cstdio>

#include "engine/Assert.h"

namespace net {

std::string MakeRoomCode(const RoomCodeChoice& choice, engine::RandomSource& random) {
    POKER_ASSERT(choice.smallBlindIndex >= 0 && choice.smallBlindIndex < 100, "a blind position takes two digits");
    POKER_ASSERT(choice.maxPlayers >= 0 && choice.maxPlayers < 10, "a seat count takes one digit");
    // Starting at 100 keeps both random numbers at three digits, which the fixed length relies on.
    const int first = 100 + static_cast<int>(random.Below(899));
    const int second = 100 + static_cast<int>(random.Below(899));
    // Room for any int in each field, so the compiler sees no truncation; the checks above keep
    // every field to its digits.
    char code[64];
    // The blind position is padded to two digits, 3 becoming 03, so that the seat count stays the
    // seventh digit.
    std::snprintf(code, sizeof code, "%d%d%d%d%02d%d%03d-%03d", choice.isPrivateTable ? 1 : 0,
                  static_cast<int>(choice.gameType), static_cast<int>(choice.gameMode),
                  static_cast<int>(choice.gameSpeed), choice.smallBlindIndex, choice.maxPlayers, first, second);
    POKER_ASSERT(std::string_view(code).size() == ROOM_CODE_LENGTH, "a room code has its fixed length");
    return code;
}

engine::Result<RoomCodeChoice> ParseRoomCode(std::string_view code, std::size_t blindCount) {
    constexpr const char* SHAPE = "A room code starts with seven digits, like 1000035482-917.";
    if (code.size() < 7) return engine::Fail(SHAPE);
    int digit[7];
    for (int i = 0; i < 7; ++i) {
        if (code[i] < '0' || code[i] > '9') return engine::Fail(SHAPE);
        digit[i] = code[i] - '0';
    }
    // The casts below would accept any digit, so the ranges are checked first.
    if (digit[1] > 1 || digit[2] > 2 || digit[3] > 1) return engine::Fail("That room code names no table.");
    RoomCodeChoice choice;
    choice.isPrivateTable = digit[0] != 0;
    choice.gameType = static_cast<lobby::GameType>(digit[1]);
    choice.gameMode = static_cast<lobby::GameMode>(digit[2]);
    choice.gameSpeed = static_cast<lobby::GameSpeed>(digit[3]);
    choice.smallBlindIndex = digit[4] * 10 + digit[5];
    choice.maxPlayers = digit[6];
    // Positions run from 0 to blindCount - 1; with a count of 0 every code is refused.
    if (static_cast<std::size_t>(choice.smallBlindIndex) >= blindCount) {
        return engine::Fail("That room code names stakes this table does not offer.");
    }
    return choice;
}

}  // namespace net
