// A player who is gone is off the table, even one that went before it knew its seat.
#include <gtest/gtest.h>

#include <string>

#include "TableScenario.h"
#include "table/Player.h"
#include "table/PlayersManager.h"

namespace {

using scenario::Choice;
using scenario::Peer;
using scenario::TableScenario;

int ActiveSeats(const Peer& peer) {
    int active = 0;
    for (const table::Player* seat : peer.Players()->GetPlayerList()) {
        if (seat != nullptr && seat->isActive) ++active;
    }
    return active;
}

// The master seats a joiner as soon as it announces itself, and the joiner publishes that seat
// only once the assignment has reached it. A joiner that leaves in between has no published seat:
// the master frees the seat it gave all the same, so the next joiners fill the table.
TEST(SeatGhost, AJoinerThatLeavesBeforePublishingItsSeatLeavesItFreeOnTheMaster) {
    // The latency keeps the assignment on its way while the joiner goes.
    TableScenario table(5, 0.05, 0.1);
    Choice choice;
    choice.gameMode = lobby::GameMode::SITNGO;
    choice.maxPlayers = 5;
    choice.buyIn = 1000;
    Peer& host = table.Add("Ann", choice);
    table.Create(host, "ghost");
    table.Until([&] { return host.Seat() == 0; }, 10, "the host takes seat 0");

    Peer& leaver = table.Add("Gus", choice);
    table.Join(leaver, "ghost");
    table.Until([&] { return host.Players()->GetCount_PlayersOccupied() == 2; }, 10, "the master seats the joiner");
    ASSERT_EQ(leaver.Seat(), -1) << "the joiner learned its seat before it left";
    table.Leave(leaver);
    table.Settle();
    EXPECT_EQ(host.Players()->GetCount_PlayersOccupied(), 1);
    EXPECT_EQ(host.Players()->GetFreeSeats(), 4);

    // Four more fill the table, and its first hand deals all five in.
    for (const char* name : {"Ben", "Cat", "Dan", "Eve"}) {
        Peer& peer = table.Add(name, choice);
        table.Join(peer, "ghost");
        table.Until([&] { return peer.Seat() != -1 || peer.LeftTable(); }, 10, std::string(name) + " is given a seat");
        ASSERT_GE(peer.Seat(), 0) << name << " found no free seat";
    }
    table.Until([&] { return host.Game()->isRoundInProgress; }, 30, "the first hand starts");
    EXPECT_EQ(ActiveSeats(host), 5);
}

}  // namespace
