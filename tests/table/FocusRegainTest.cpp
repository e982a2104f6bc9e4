#include <gtest/gtest.h>

#include <vector>

#include "TableScenario.h"
#include "table/TurnTimer.h"

namespace {

using scenario::HandLedger;
using scenario::Peer;
using scenario::TableScenario;
using table::MoveType;

// A peer comes back to the foreground just after the turn passed to its own seat, before the
// master's "CURRENT_TURN_INDEX" for that turn has reached it (the property travels to the
// service and back after the turn message that set it). Its copy of the table already holds
// the newer turn; coming back must not put the older one in its place, and the player gets the
// turn the table gives it.
TEST(FocusRegain, KeepsATurnTheTablePropertiesHaveNotCaughtUpWith) {
    TableScenario table(9, 0.05, 0.1);
    const std::vector<Peer*> peers = table.SitAndGo("regain", std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    HandLedger& ledger = table.Watch(*peers[0]);
    for (Peer* peer : peers) table.OnTurn(*peer, scenario::CheckOrCall);
    Peer& ben = *peers[1];
    table.Until([&] { return peers[0]->Game()->isRoundInProgress; }, 30, "the hand starts");
    ben.app->SetFocus(false);
    // The turn order is 3, 4, 0, then Ben's seat 1.
    table.Until([&] { return ben.Game()->currentTurnIndex == 1; }, 60, "the turn passes to Ben's seat");
    ben.app->SetFocus(true);
    EXPECT_EQ(ben.Game()->currentTurnIndex, 1) << "coming back put an older turn in place";
    table.Until([&] { return ledger.Current()->MovesOf(1).size() >= 2; }, 40, "Ben's seat acts");
    EXPECT_EQ(ledger.Current()->MovesOf(1)[1], MoveType::CALL) << "Ben never saw his turn and was folded by the clock";
}

// A peer comes back to the foreground in the second between the message that passes the turn
// to its seat and the start of that turn. Whatever bar it is shown, the player's press on it
// must count: the master refuses no move of it, and the move is the player's, not the clock's.
TEST(FocusRegain, AMovePressedOnComingBackCounts) {
    TableScenario table(9);
    const std::vector<Peer*> peers = table.SitAndGo("regain-bar", std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    HandLedger& ledger = table.Watch(*peers[0]);
    Peer& ben = *peers[1];
    for (Peer* peer : peers) table.OnTurn(*peer, scenario::CheckOrCall);
    table.Until([&] { return peers[0]->Game()->isRoundInProgress; }, 30, "the hand starts");
    ben.app->SetFocus(false);
    // The turn order is 3, 4, 0, then Ben's seat 1.
    table.Until([&] { return ben.Game()->currentTurnIndex == 1; }, 60, "the turn passes to Ben's seat");
    ASSERT_FALSE(ben.Game()->turnTimer->IsShown()) << "the turn started already";
    const int dropped = peers[0]->Network()->droppedCalls;
    ben.app->SetFocus(true);
    table.Until([&] { return ledger.Current()->MovesOf(1).size() >= 2; }, 40, "Ben's seat acts");
    EXPECT_EQ(ledger.Current()->MovesOf(1)[1], MoveType::CALL) << "Ben's press was lost";
    EXPECT_EQ(peers[0]->Network()->droppedCalls, dropped) << "the master refused a press of Ben's";
}

// The turn before ran out on the clock, so the master's last published elapsed time is the
// whole turn's length. A peer comes back to the foreground in the first second of the next
// turn, before the master's clock has published anything for it: that elapsed time is not the
// new turn's, and the peer's clock of the new turn runs on.
TEST(FocusRegain, TakesNoElapsedTimeOfTheTurnBefore) {
    TableScenario table(9);
    const std::vector<Peer*> peers = table.SitAndGo("regain-elapsed", std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    // Seat 4's player is away: its turn runs out.
    for (int i = 0; i < 4; ++i) table.OnTurn(*peers[static_cast<std::size_t>(i)], scenario::CheckOrCall);
    Peer& ben = *peers[1];
    const table::TurnTimer& clock = *ben.Game()->turnTimer;
    table.Until([&] { return ben.Game()->isRoundInProgress && ben.Game()->currentTurnIndex == 4; }, 60,
                "seat 4's turn");
    ben.app->SetFocus(false);
    table.Until([&] { return ben.Game()->currentTurnIndex == 0 && clock.IsShown(); }, 60, "the next turn starts");
    ASSERT_LT(clock.time_elapsedTurnTime, 0.5);
    ben.app->SetFocus(true);
    table.Run(0.2);
    EXPECT_TRUE(clock.IsShown()) << "the clock of the new turn stopped as if run out";
    EXPECT_LT(clock.time_elapsedTurnTime, 1.0);
}

}  // namespace
