#include <gtest/gtest.h>

#include <vector>

#include "TableScenario.h"
#include "table/TurnTimer.h"

namespace {

using scenario::HandLedger;
using scenario::Peer;
using scenario::TableScenario;
using table::MoveType;

// A peer comes back to the foreground in the second between the message that passes the turn
// to its seat and the start of that turn. The bar it is shown on coming back must take the
// player's move: the move it sends counts for the turn.
TEST(FocusRegain, AMovePressedOnTheBarShownOnComingBackCounts) {
    TableScenario table(9);
    const std::vector<Peer*> peers = table.SitAndGo("regain-bar", std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    HandLedger& ledger = table.Watch(*peers[0]);
    Peer& ben = *peers[1];
    for (Peer* peer : peers) {
        if (peer != &ben) table.OnTurn(*peer, scenario::CheckOrCall);
    }
    table.Until([&] { return peers[0]->Game()->isRoundInProgress; }, 30, "the hand starts");
    ben.app->SetFocus(false);
    // The turn order is 3, 4, 0, then Ben's seat 1.
    table.Until([&] { return ben.Game()->currentTurnIndex == 1; }, 60, "the turn passes to Ben's seat");
    ASSERT_FALSE(ben.Game()->turnTimer->IsShown()) << "the turn started already";
    ben.app->SetFocus(true);
    const int dropped = peers[0]->Network()->droppedCalls;
    if (ben.MyTurn()) {
        EXPECT_TRUE(scenario::PressMove(ben, "CALL"));
    }
    table.Until([&] { return ledger.Current()->MovesOf(1).size() >= 2; }, 40, "Ben's seat acts");
    EXPECT_EQ(ledger.Current()->MovesOf(1)[1], MoveType::CALL) << "the press was lost and the clock folded Ben";
    EXPECT_EQ(peers[0]->Network()->droppedCalls, dropped) << "the master refused the press";
}

}  // namespace
