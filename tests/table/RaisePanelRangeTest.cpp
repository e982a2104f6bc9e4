#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TableScenario.h"
#include "table/Player.h"

namespace {

using scenario::HandLedger;
using scenario::Peer;
using scenario::TableScenario;
using table::MoveType;

class RaisePanelRange : public ::testing::TestWithParam<float> {};

// The first seat to act has 30 chips and faces the big blind of 20: it may call, and the raise
// panel opens, but what it has beyond the call (10) is below the least raise (20). Wherever the
// player leaves the slider, CONFIRM must send a move the table takes (at most the seat's chips),
// never one the master refuses, which would leave the player without a move until the clock
// folds it.
TEST_P(RaisePanelRange, EverySliderPositionSendsAMoveTheTableTakes) {
    TableScenario table(31);
    const std::vector<Peer*> peers = table.SitAndGo("raise-range", {2000, 2000, 2000, 30, 2000});
    ASSERT_EQ(peers.size(), 5u);
    HandLedger& ledger = table.Watch(*peers[0]);
    Peer& shortStack = *peers[3];
    table.Until([&] { return shortStack.MyTurn(); }, 30, "the short stack's turn");
    ASSERT_TRUE(scenario::PressMove(shortStack, "RAISE")) << "the raise panel is not offered";
    auto* slider = shortStack.app->FindAs<engine::Slider>(scenario::RAISE_PANEL + "Slider");
    ASSERT_NE(slider, nullptr);
    slider->SetValue(GetParam());
    const int dropped = peers[0]->Network()->droppedCalls;
    ASSERT_TRUE(shortStack.Press(scenario::RAISE_PANEL + "CONFIRM"));
    table.Until([&] { return ledger.Current()->MovesOf(3).size() >= 1; }, 30, "the short stack's move");
    EXPECT_EQ(peers[0]->Network()->droppedCalls, dropped) << "the master refused the move the panel sent";
    const MoveType move = ledger.Current()->MovesOf(3).front();
    EXPECT_NE(move, MoveType::FOLD) << "the clock folded the seat after its move was refused";
    EXPECT_GE(shortStack.MySeat()->balance, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RaisePanelRange, ::testing::Values(10.0f, 15.0f, 20.0f),
                         [](const ::testing::TestParamInfo<float>& param) {
                             return "slider_at_" + std::to_string(static_cast<int>(param.param));
                         });

}  // namespace
