#pragma once

// What the bank's crash writer (a child process the crash test kills) does to each player, so
// the test can tell what every acknowledgement stands for.

#include <string>

#include "server/storage/RecordStore.h"

namespace bank_test {

// The players "users/p<i>": the writer writes each record with START_CHIPS, then seats it. It
// goes on until it is killed.
inline constexpr int PLAYERS = 10'000'000;
inline constexpr double START_CHIPS = 1000;
inline server::storage::Json PlayerRecord(int i) {
    return {{"playerName", "player " + std::to_string(i)}, {"chips", "1000"}, {"avatarIndex", i % 8}};
}
inline constexpr double BUY_IN = 600;
inline std::string Player(int i) { return "p" + std::to_string(i); }
// The seat's balance after its one hand, recorded with UpdateAtTable, and paid back by Return
// for every third player.
inline double BalanceAfterHand(int i) { return BUY_IN + (i % 50) - 20; }
inline bool Leaves(int i) { return i % 3 == 0; }
inline constexpr const char* TABLE = "cash-1";

}  // namespace bank_test
