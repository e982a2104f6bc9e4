// Calls from the master itself whose arguments break their declaration, or name seats this table
// does not have: every receiver drops them before any table operation runs, and the hand goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "TableScenario.h"
#include "net/GameData.h"
#include "table/Player.h"
#include "table/TurnTimer.h"

namespace {

using platform::CallTarget;
using platform::Value;
using scenario::HandLedger;
using scenario::Peer;
using scenario::TableScenario;

// The seat whose turn it is when the calls are sent, and the peer a call to one peer goes to.
constexpr int kTurnSeat = 3;
// An index into the peers, not a seat or an actor number. It must differ from 0, because peers[0]
// is the master that sends the calls.
constexpr int kOnePeer = 2;

// Naming the alternative fixes the type the argument carries, and some cases turn on it: I(5000)
// has to stay an integer and not become the float 5000.
Value I(std::int32_t value) {
    return Value(std::in_place_type<std::int32_t>, value);
}
Value F(float value) {
    return Value(std::in_place_type<float>, value);
}

// A snapshot of a running hand whose turn is at a seat a five-seat table does not have.
std::string SnapshotWithTheTurnAt(int seat) {
    // Only the turn seat varies, so the snapshots for 7 and -1 are otherwise identical and differ
    // from each other in that one field.
    return net::GameData(1, 1, 2, seat, 2, 0, true, true, 30, "{}").ToJson();
}

struct MalformedCall {
    // Also becomes the suffix of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    // Decides who must count a drop: for PLAYER just the peer at kOnePeer, for the other targets
    // all five, the master included.
    CallTarget target;
    const char* call;
    std::vector<Value> arguments;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const MalformedCall& c, std::ostream* out) {
    *out << c.name;
}

// Everything a peer shows of the table: a dropped call changes none of it.
std::string TableText(const Peer& peer) {
    // State is compared as text so that a failed expectation prints the seats, turn, blinds and
    // pot from before and after the call side by side.
    std::string text;
    for (int i = 0; i < peer.Players()->SeatCount(); ++i) {
        const table::Player* seat = peer.SeatAt(i);
        text += std::to_string(seat->balance) + " " + std::to_string(seat->betAmountInCurrentRound) +
                (seat->isFolded ? " folded" : "") + (seat->isActive ? " active" : "") + "; ";
    }
    const table::GameManager* game = peer.Game();
    text += "turn " + std::to_string(game->currentTurnIndex) + ", blinds " + std::to_string(game->smallBlindIndex) +
            " " + std::to_string(game->bigBlindIndex) + ", pot " + std::to_string(game->tableInfo.potAmount);
    return text;
}

class MalformedCalls : public ::testing::TestWithParam<MalformedCall> {};

TEST_P(MalformedCalls, FromTheMasterAreDroppedByEveryReceiverAndChangeNothing) {
    const MalformedCall& c = GetParam();
    TableScenario table(17);
    const std::vector<Peer*> peers = table.SitAndGo(std::string("malformed-") + c.name, std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (Peer* peer : peers) ledgers.push_back(&table.Watch(*peer));
    // Waiting until the turn runs on every peer keeps late calls of the deal from changing the
    // state between the two readings. It also makes seat 3 the one in turn, so the move cases name
    // the right seat and are wrong only in their other arguments.
    table.Until([&] { return scenario::TurnRunsEverywhere(peers, kTurnSeat); }, 30, "the first turn starts everywhere");

    std::vector<std::string> before;
    std::vector<int> dropped;
    for (const Peer* peer : peers) {
        before.push_back(TableText(*peer));
        // The counter is cumulative, so the checks below work on the difference from this reading.
        dropped.push_back(peer->Network()->droppedCalls);
    }
    Peer& master = *peers[0];
    ASSERT_TRUE(master.IsMaster());
    const auto sent =
        c.target == CallTarget::PLAYER
            ? master.client->CallPlayer(peers[kOnePeer]->client->LocalPlayer().actorNumber, c.call, c.arguments)
            : master.client->Call(c.target, c.call, c.arguments);
    // Sending must succeed even with bad arguments: a call refused here would reach nobody, and
    // the drop counts would prove nothing about the receivers.
    ASSERT_TRUE(sent.ok()) << sent.error();
    table.Settle();
    for (std::size_t i = 0; i < peers.size(); ++i) {
        // With PLAYER, peer 2 must count one drop and the other four none.
        const bool receives = c.target != CallTarget::PLAYER || i == static_cast<std::size_t>(kOnePeer);
        EXPECT_EQ(peers[i]->Network()->droppedCalls - dropped[i], receives ? 1 : 0) << peers[i]->name;
        EXPECT_EQ(TableText(*peers[i]), before[i]) << peers[i]->name;
        // The new baseline includes the expected drop, so the last loop can demand that the rest
        // of the hand adds none.
        dropped[i] = peers[i]->Network()->droppedCalls;
    }

    // The hand plays on to its end, with every chip accounted for and every copy alike.
    for (Peer* peer : peers) table.OnTurn(*peer, scenario::CheckOrCall);
    table.Until([&] { return std::all_of(ledgers.begin(), ledgers.end(), [](auto* l) { return l->Settled() >= 1; }); },
                200, "the hand is settled");
    table.Settle();
    table.ExpectChipsConserved(0, c.name);
    table.ExpectAgreement(c.name);
    for (std::size_t i = 0; i < peers.size(); ++i) {
        EXPECT_EQ(peers[i]->Network()->droppedCalls, dropped[i]) << peers[i]->name << " dropped a rightful call";
    }
}

// Every ordered comparison with NaN is false, so a test such as amount < 0 does not catch it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// With five players the seats run from 0 to 4, which puts 7 and -1 outside either end. The blinds
// case pairs seat 7 with the valid seat 1, so one bad index must be enough to drop the whole call.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedCalls,
    ::testing::Values(
        MalformedCall{
            "move_type_past_all_in", CallTarget::ALL_VIA_SERVER, "RPC_MakeMoveOnNetwork", {I(kTurnSeat), I(42), F(0)}},
        MalformedCall{
            "move_of_no_amount", CallTarget::ALL_VIA_SERVER, "RPC_MakeMoveOnNetwork", {I(kTurnSeat), I(6), F(kNaN)}},
        MalformedCall{
            "move_without_its_amount", CallTarget::ALL_VIA_SERVER, "RPC_MakeMoveOnNetwork", {I(kTurnSeat), I(3)}},
        MalformedCall{
            "balance_as_a_whole_number", CallTarget::ALL, "RPC_UpdateBalanceOnNetwork", {I(kTurnSeat), I(5000)}},
        MalformedCall{
            "seat_status_as_a_number", CallTarget::ALL, "RPC_SetPlayerActivateStatusOnNetwork", {I(kTurnSeat), I(0)}},
        MalformedCall{
            "blind_at_a_seat_past_the_table", CallTarget::ALL_VIA_SERVER, "RPC_SendBlindsIndexOnNetwork", {I(7), I(1)}},
        MalformedCall{"hand_end_with_an_extra_argument",
                      CallTarget::ALL,
                      "RPC_EndRound_SinglePlayerNotFoldedOnNetwork",
                      {I(kTurnSeat), I(kTurnSeat)}},
        MalformedCall{"snapshot_with_the_turn_past_the_table",
                      CallTarget::PLAYER,
                      "RPC_SendGameData",
                      {Value(SnapshotWithTheTurnAt(7))}},
        MalformedCall{"snapshot_with_the_turn_before_the_first_seat",
                      CallTarget::PLAYER,
                      "RPC_SendGameData",
                      {Value(SnapshotWithTheTurnAt(-1))}}),
    [](const ::testing::TestParamInfo<MalformedCall>& param) { return std::string(param.param.name); });

}  // namespace
