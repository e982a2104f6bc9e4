#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lobby/GameMode.h"

namespace sim {

struct SimOptions {
    int tables = 1;
    // Cash tables, or tournaments played to their winner (sit-and-go of 5 humans, spin-and-win of
    // 3), each a table of its own.
    lobby::GameMode mode = lobby::GameMode::NORMAL;
    int hands = 100;
    std::uint64_t seed = 1;
    bool omaha = false;
    int seats = 5;
    int humans = 1;
    bool chaos = false;
    // Every table is dealt by the house: the service starts a dealer for each room, which is
    // its master for good and keeps every seat's chips (tournaments without disturbances). Its copy is the one
    // the audit measures and compares the players' copies with.
    bool houseDealer = false;
    // Game seconds per frame. The hand flow waits in multiples of half a second, so a quarter
    // second keeps its order while the animations, which change nothing, run coarsely.
    double frameStep = 0.25;
    // Replays one table only ("t<slot>-<table>" of an earlier report), for finding a fault.
    std::string onlyTable;
    // Every table's hands, as its master sees them, go to <dir>/<table>.txt; empty writes none.
    std::string handHistoryDir;
};

struct SimReport {
    long long hands = 0;
    double chipsStart = 0;
    double chipsEnd = 0;
    double chipsRemoved = 0;
    // Chips that left the table during a hand with a seat whose holder went away (its balance
    // and what the pot paid it afterwards), and chips that came with players seated during one.
    double chipsLeft = 0;
    double chipsJoined = 0;
    // How far the chips of departed seats on the table's copies are from what their holders'
    // own copies held when they went: a move relayed, or a payment made, after a holder's copy
    // stopped reaches no owner. The peer that owns a balance is gone, so nobody settles it.
    double chipsUnowned = 0;
    long long removals = 0;
    double tips = 0;
    std::vector<std::string> violations;
    double gameSeconds = 0;
    double wallSeconds = 0;
    long long tablesOpened = 0;
    // Hands whose chips could not be checked.
    long long unauditedHands = 0;
    // Hands that never finished: their master went away and no peer with a copy of the hand
    // was left to take over.
    long long abandonedHands = 0;
    long long moves = 0;
    long long masterSwitches = 0;
    long long droppedCalls = 0;
    // The peers' verdicts on the hands' decks, one per peer and hand (cards/DeckCommitment.h).
    long long decksVerified = 0;
    long long decksNotVerified = 0;
    long long decksNotVerifiable = 0;
    long long chaosEvents = 0;
    // The tournaments played, their winners (one each), the prizes paid, and the buy-ins taken
    // and refunded (a player who left one before it began).
    long long tournaments = 0;
    long long tournamentWinners = 0;
    // Tournaments left without a winner: the players who still had chips walked out (--chaos).
    long long tournamentsWalkedOut = 0;
    double prizesPaid = 0;
    long long buyInsTaken = 0;
    long long buyInsRefunded = 0;

    // One JSON object on one line.
    std::string ToJson() const;
};

// Plays cash tables in virtual time and checks them: chips conserved in every hand, no card
// dealt twice, every peer's copy of the table equal to the master's (the house dealer's, when the
// house deals) at the end of a hand, and no hand that stops making progress. The same options give the same report on any machine
// (apart from the wall time).
SimReport RunSimulation(const SimOptions& options);

}  // namespace sim
