/*
 * Runs one simulated cash table with a single human master, who answers turns through the
 * on-screen buttons, until three hands are settled. It then checks the count of computer players
 * and that the master's two leave counters stayed at zero.
 */
#include <gtest/gtest.h>

#include "TableScenario.h"

namespace {

using scenario::Choice;
using scenario::Peer;
using scenario::TableScenario;

// A human on the master plays by pressing CHECK or CALL whenever its turn comes.
void CallAlong(TableScenario& table, Peer& peer) {
    table.everyFrame.push_back([&peer] {
        if (!peer.MyTurn()) return;
        // The chain stops at the first press that succeeds, so ALLIN is tried when neither CHECK
        // nor CALL works.
        peer.Press("GameScene/PlayerControls/Active/CHECK") || peer.Press("GameScene/PlayerControls/Active/CALL") ||
            peer.Press("GameScene/PlayerControls/Active/ALLIN");
    });
}

TEST(CashTable, MasterSeatsItselfAddsComputerPlayersAndPlaysHands) {
    TableScenario table(3);
    Peer& master = table.Add("Ann");
    table.Create(master, "0000025100-100");
    CallAlong(table, master);
    table.Until([&] { return master.Seat() == 0; }, 5, "the master takes seat 0");
    table.Until([&] { return master.Game()->handsSettled >= 3; }, 600, "three hands are settled");
    const int bots = master.Players()->GetTotalBotCount();
    EXPECT_GE(bots, 2);
    EXPECT_LE(bots, 3);
    EXPECT_EQ(master.session->leftRoomEmpty + master.session->leftNoBalance, 0);
}

}  // namespace
