#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TableScenario.h"
#include "net/PlayerData.h"
#include "table/Player.h"
#include "table/TurnTimer.h"

namespace {

using platform::CallTarget;
using platform::Value;
using scenario::HandLedger;
using scenario::Peer;
using scenario::TableScenario;
using table::MoveType;

// The seat whose turn it is when the calls are forged, and the peer that forges them.
constexpr int kTurnSeat = 3;
constexpr int kForger = 1;

std::string ForgedRecordOfTurnSeat() {
    net::PlayerData record;
    record.playerIndex = kTurnSeat;
    record.playerName = "Mallory";
    record.playerBalance = 1e6f;
    record.isOccupied = true;
    record.isActive = true;
    record.isFolded = true;
    return record.ToJson();
}

enum class DroppedBy { THE_MASTER, EVERY_PEER };

struct ForgedCall {
    const char* name;
    CallTarget target;
    const char* call;
    std::vector<Value> arguments;
    DroppedBy droppedBy;
    double latency = 0;
};

void PrintTo(const ForgedCall& c, std::ostream* out) {
    *out << c.name;
}

// Everything a peer shows of the table: a forged call must change none of it.
std::string TableText(const Peer& peer) {
    std::string text;
    for (int i = 0; i < peer.Players()->SeatCount(); ++i) {
        const table::Player* seat = peer.SeatAt(i);
        text += seat->playerName + " " + std::to_string(seat->balance) + " " +
                std::to_string(seat->betAmountInCurrentRound) + (seat->isFolded ? " folded" : "") +
                (seat->isActive ? " active" : "") + "; ";
    }
    const table::GameManager* game = peer.Game();
    text += "turn " + std::to_string(game->currentTurnIndex) + ", pot " + std::to_string(game->tableInfo.potAmount) +
            (game->isRoundInProgress ? ", in progress" : "");
    return text;
}

class ForgedCalls : public ::testing::TestWithParam<ForgedCall> {};

// A call that names a seat is taken only from the peer seated there or from the master, and the
// master's own announcements only from the master: a call forged by another peer is dropped by
// every receiver that checks it, and the table stays as it was.
TEST_P(ForgedCalls, FromTheWrongPeerAreDroppedAndChangeNothing) {
    const ForgedCall& c = GetParam();
    TableScenario table(13, 0.05, c.latency);
    const std::vector<Peer*> peers = table.SitAndGo(std::string("forged-") + c.name, std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (Peer* peer : peers) ledgers.push_back(&table.Watch(*peer));
    table.Until([&] { return scenario::TurnRunsEverywhere(peers, kTurnSeat); }, 30, "the first turn starts everywhere");

    std::vector<std::string> before;
    std::vector<int> dropped;
    for (const Peer* peer : peers) {
        before.push_back(TableText(*peer));
        dropped.push_back(peer->Network()->droppedCalls);
    }
    Peer& forger = *peers[kForger];
    ASSERT_TRUE(forger.client->Call(c.target, c.call, c.arguments).ok());
    table.Settle();
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const bool drops = c.droppedBy == DroppedBy::EVERY_PEER || i == 0;
        EXPECT_EQ(peers[i]->Network()->droppedCalls - dropped[i], drops ? 1 : 0) << peers[i]->name;
        EXPECT_EQ(TableText(*peers[i]), before[i]) << peers[i]->name;
        dropped[i] = peers[i]->Network()->droppedCalls;
    }

    // The table plays on, and the seat's own move from its own peer counts.
    for (Peer* peer : peers) table.OnTurn(*peer, scenario::CheckOrCall);
    table.Until([&] { return std::all_of(ledgers.begin(), ledgers.end(), [](auto* l) { return l->Settled() >= 1; }); },
                200, "the hand is settled");
    table.Settle();
    EXPECT_EQ(ledgers[0]->hands[0].MovesOf(kTurnSeat).front(), MoveType::CALL);
    table.ExpectChipsConserved(0, c.name);
    table.ExpectAgreement(c.name);
    for (std::size_t i = 0; i < peers.size(); ++i) {
        EXPECT_EQ(peers[i]->Network()->droppedCalls, dropped[i]) << peers[i]->name << " dropped a rightful call";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForgedCalls,
    ::testing::Values(ForgedCall{"move_for_the_turn_seat",
                                 CallTarget::MASTER,
                                 "RPC_Request_MakeMoveOnNetwork",
                                 {std::int32_t{kTurnSeat}, std::int32_t{static_cast<int>(MoveType::FOLD)}, 0.0f},
                                 DroppedBy::THE_MASTER},
                      ForgedCall{"own_move_out_of_turn",
                                 CallTarget::MASTER,
                                 "RPC_Request_MakeMoveOnNetwork",
                                 {std::int32_t{kForger}, std::int32_t{static_cast<int>(MoveType::FOLD)}, 0.0f},
                                 DroppedBy::THE_MASTER},
                      ForgedCall{"balance_of_another_seat",
                                 CallTarget::ALL,
                                 "RPC_UpdateBalanceOnNetwork",
                                 {std::int32_t{kTurnSeat}, 1e6f},
                                 DroppedBy::EVERY_PEER},
                      ForgedCall{"record_of_another_seat",
                                 CallTarget::ALL,
                                 "RPC_SendMyPlayerInfo",
                                 {ForgedRecordOfTurnSeat()},
                                 DroppedBy::EVERY_PEER},
                      ForgedCall{"confirmed_move_not_from_the_master",
                                 CallTarget::ALL_VIA_SERVER,
                                 "RPC_MakeMoveOnNetwork",
                                 {std::int32_t{kTurnSeat}, std::int32_t{static_cast<int>(MoveType::FOLD)}, 0.0f},
                                 DroppedBy::EVERY_PEER},
                      ForgedCall{"hand_end_not_from_the_master",
                                 CallTarget::ALL,
                                 "RPC_EndRound_SinglePlayerNotFoldedOnNetwork",
                                 {std::int32_t{kForger}},
                                 DroppedBy::EVERY_PEER},
                      ForgedCall{"tip_for_another_seat",
                                 CallTarget::ALL_VIA_SERVER,
                                 "RPC_TipEffect_OnNetwork",
                                 {std::int32_t{kTurnSeat}},
                                 DroppedBy::EVERY_PEER},
                      ForgedCall{"record_of_another_seat_latency150ms",
                                 CallTarget::ALL,
                                 "RPC_SendMyPlayerInfo",
                                 {ForgedRecordOfTurnSeat()},
                                 DroppedBy::EVERY_PEER,
                                 0.15},
                      ForgedCall{"move_for_the_turn_seat_latency150ms",
                                 CallTarget::MASTER,
                                 "RPC_Request_MakeMoveOnNetwork",
                                 {std::int32_t{kTurnSeat}, std::int32_t{static_cast<int>(MoveType::FOLD)}, 0.0f},
                                 DroppedBy::THE_MASTER,
                                 0.15}),
    [](const ::testing::TestParamInfo<ForgedCall>& param) { return std::string(param.param.name); });

}  // namespace

namespace {

// Two players who chose one name sit at one table: the room tells them apart, each seat shows
// the room's name for its holder, and a line in the first one's name from the second is not
// shown, while the second's own name is.
TEST(RoomNames, TwoPlayersOfOneNameAreToldApartAndNeitherPostsAsTheOther) {
    TableScenario table(31);
    sim::Choice choice;
    choice.maxPlayers = 5;
    Peer& first = table.Add("Ann", choice);
    Peer& second = table.Add("Ann", choice);
    table.Create(first, "one-name");
    table.Join(second, "one-name");
    table.Until([&] { return first.Seat() != -1 && second.Seat() != -1; }, 10, "both are seated");
    table.Settle();
    EXPECT_EQ(first.MySeat()->playerName, "Ann");
    EXPECT_EQ(second.MySeat()->playerName, "Ann 2");
    EXPECT_EQ(first.SeatAt(second.Seat())->playerName, "Ann 2");
    std::vector<std::string> shown;
    first.Network()->onChatMessage = [&shown](const std::string& line) { shown.push_back(line); };
    const int dropped = first.Network()->droppedCalls;
    {
        engine::AppScope scope(*second.app);
        second.Network()->CreateChatMessage_OnNetwork("Ann : it is me, the first Ann");
        second.Network()->CreateChatMessage_OnNetwork("Ann 2 : hello");
    }
    table.Settle();
    EXPECT_EQ(shown, std::vector<std::string>{"Ann 2 : hello"});
    EXPECT_EQ(first.Network()->droppedCalls - dropped, 1);
}

}  // namespace
