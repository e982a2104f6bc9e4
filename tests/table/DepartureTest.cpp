#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TableScenario.h"
#include "net/STATIC_STRINGS.h"
#include "table/Player.h"
#include "table/PlayersManager.h"
#include "table/TurnTimer.h"
#include "table_ui/Panel_PlayerControls.h"

namespace {

using scenario::HandLedger;
using scenario::Peer;
using scenario::TableScenario;
using table::MoveType;

bool AllSettled(const std::vector<HandLedger*>& ledgers, int hands) {
    return std::all_of(ledgers.begin(), ledgers.end(), [hands](const HandLedger* l) { return l->Settled() >= hands; });
}

struct Departure {
    // The seat of the player who leaves.
    int seat;
    double latency;
};

void PrintTo(const Departure& d, std::ostream* out) {
    *out << "seat " << d.seat << ", latency " << d.latency;
}

std::string DepartureName(const ::testing::TestParamInfo<Departure>& info) {
    std::string name = info.param.seat == 0 ? std::string("the_master") : "seat_" + std::to_string(info.param.seat);
    if (info.param.latency > 0) name += "_latency" + std::to_string(static_cast<int>(info.param.latency * 1000)) + "ms";
    return name;
}

class LeavingPeer : public ::testing::TestWithParam<Departure> {};

// A player who leaves during a hand keeps an active, unfolded seat; when its turn comes nobody
// acts for it, and the master's turn clock folds it after the turn's length. The hand goes on,
// and the seat sits out the next one. When the player who leaves is the master, the peer the
// room service makes master takes the table over.
TEST_P(LeavingPeer, TheMastersTurnClockFoldsTheSeatAndTheHandGoesOn) {
    const int seat = GetParam().seat;
    TableScenario table(3, 0.05, GetParam().latency);
    std::vector<Peer*> peers = table.SitAndGo("leaving", std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    Peer& leaver = *peers[static_cast<std::size_t>(seat)];
    std::vector<HandLedger*> ledgers;
    for (Peer* peer : peers) {
        if (peer != &leaver) ledgers.push_back(&table.Watch(*peer));
        table.OnTurn(*peer, scenario::CheckOrCall);
    }
    // It leaves while the seat before it has the turn.
    const int before = (seat + 4) % 5;
    table.Until([&] { return leaver.Game()->isRoundInProgress && leaver.Game()->currentTurnIndex == before; }, 30,
                "the turn before the leaver's starts");
    table.Leave(leaver);
    peers.erase(std::find(peers.begin(), peers.end(), &leaver));
    table.Settle();
    ASSERT_NE(table.Master(), nullptr);
    for (const Peer* peer : peers) {
        const table::Player* left = peer->SeatAt(seat);
        EXPECT_FALSE(left->isOccupied) << peer->name;
        EXPECT_TRUE(left->isActive) << peer->name;
        EXPECT_FALSE(left->isFolded) << peer->name;
        EXPECT_EQ(peer->Players()->GetFreeSeats(), 0) << peer->name << " counts the seat as free during the hand";
    }

    double turnStartedAt = -1;
    table.everyFrame.push_back([&] {
        const Peer* master = table.Master();
        if (master == nullptr) return;
        const table::GameManager* game = master->Game();
        if (turnStartedAt < 0 && game->currentTurnIndex == seat && game->turnTimer->IsShown()) {
            turnStartedAt = table.loop.Time();
        }
    });
    table.Until([&] { return ledgers[0]->Current() != nullptr && ledgers[0]->Current()->Has(seat, MoveType::FOLD); },
                60, "the seat is folded");
    const scenario::HandRecord& hand = ledgers[0]->hands[0];
    const auto moves = hand.MovesOf(seat);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), MoveType::FOLD);
    EXPECT_EQ(std::count(moves.begin(), moves.end(), MoveType::FOLD), 1) << "only the master's clock acts for it";
    const auto fold = std::find_if(hand.moves.begin(), hand.moves.end(), [seat](const scenario::MoveRecord& m) {
        return m.seat == seat && m.type == MoveType::FOLD;
    });
    ASSERT_GE(turnStartedAt, 0);
    const double turnLength = table.content.turnSeconds;
    EXPECT_GE(fold->time - turnStartedAt, turnLength - 0.05);
    // The master's fold travels to the service and back before it is applied.
    EXPECT_LE(fold->time - turnStartedAt, turnLength + 2 * table.Latency() + 0.3);

    table.Until([&] { return AllSettled(ledgers, 1); }, 200, "the hand is settled");
    table.Settle();
    table.ExpectChipsConserved(0, "after the departure");
    table.ExpectAgreement("after the departure");

    table.Until([&] { return ledgers[0]->hands.size() >= 2; }, 30, "the next hand starts");
    for (const HandLedger* ledger : ledgers) {
        EXPECT_FALSE(ledger->hands[1].active[static_cast<std::size_t>(seat)]) << ledger->GetPeer().name;
    }
    table.Until([&] { return AllSettled(ledgers, 2); }, 200, "the next hand is settled");
    table.Settle();
    table.ExpectChipsConserved(1, "the hand without the departed seat");
    table.ExpectAgreement("the hand without the departed seat");
}

INSTANTIATE_TEST_SUITE_P(Table, LeavingPeer, ::testing::Values(Departure{4, 0}, Departure{0, 0}, Departure{0, 0.15}),
                         DepartureName);

// When, in the hand, the master's app goes to the background.
enum class FocusMoment {
    // Just after a move: the master's wait before the next turn runs.
    AFTER_A_MOVE,
    // Just after the first betting round ended: the steps between the streets run.
    BETWEEN_STREETS,
    // As a turn starts, before its player acts.
    AS_A_TURN_STARTS,
};

struct FocusCase {
    const char* name;
    FocusMoment moment;
    double latency;
    // The peers that put their apps in the background before the master does.
    std::vector<int> pausedBefore;
    // The seat of the peer that must become master.
    int newMaster;
};

void PrintTo(const FocusCase& c, std::ostream* out) {
    *out << c.name;
}

class MasterFocusLoss : public ::testing::TestWithParam<FocusCase> {};

bool PausedFlag(const Peer& observer, const Peer& peer) {
    const platform::RoomPlayer* seen = observer.client->FindPlayer(peer.client->LocalPlayer().actorNumber);
    if (seen == nullptr) return false;
    const auto it = seen->customProperties.find(net::STATIC_STRINGS::PLAYER_PROPERTIES::IS_APPLICATION_PAUSED);
    return it != seen->customProperties.end() && std::get_if<bool>(&it->second) != nullptr &&
           *std::get_if<bool>(&it->second);
}

// The master's app goes to the background during a hand: it hands the master role to the first
// other peer in the foreground that plays (and keeps it when there is none), the hand still
// finishes under the new master, and the old master's app, back in the foreground, shows the
// turn the table is at.
TEST_P(MasterFocusLoss, HandsTheRoleOverAndTheHandFinishes) {
    const FocusCase& c = GetParam();
    TableScenario table(9, 0.05, c.latency);
    const std::vector<Peer*> peers = table.SitAndGo(std::string("focus-") + c.name, std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (Peer* peer : peers) {
        ledgers.push_back(&table.Watch(*peer));
        table.OnTurn(*peer, scenario::CheckOrCall);
    }
    Peer& master = *peers[0];
    const auto reached = [&] {
        const scenario::HandRecord* hand = ledgers[0]->Current();
        if (hand == nullptr) return false;
        switch (c.moment) {
            case FocusMoment::AFTER_A_MOVE: return hand->Has(3, MoveType::CALL);
            case FocusMoment::BETWEEN_STREETS: return hand->Has(2, MoveType::CHECK);
            case FocusMoment::AS_A_TURN_STARTS:
                return master.Game()->currentTurnIndex == 4 && master.Game()->turnTimer->IsShown();
        }
        return false;
    };
    table.Until(reached, 40, "the moment of the focus loss comes");
    for (int seat : c.pausedBefore) {
        Peer& paused = *peers[static_cast<std::size_t>(seat)];
        paused.app->SetFocus(false);
        table.Until([&] { return PausedFlag(master, paused); }, 2, "the master sees " + paused.name + " paused");
    }
    master.app->SetFocus(false);
    if (c.newMaster != 0) {
        table.Until([&] { return table.Master() != nullptr && table.Master() != &master; }, 5,
                    "the role is handed over");
    } else {
        table.Run(1);
    }
    EXPECT_EQ(table.Master(), peers[static_cast<std::size_t>(c.newMaster)]);
    Peer& newMaster = *peers[static_cast<std::size_t>(c.newMaster)];
    table.Settle();
    EXPECT_TRUE(PausedFlag(newMaster, master) || &newMaster == &master);
    EXPECT_FALSE(master.Controls()->IsActiveBarShown());

    // Back in the foreground a little later, while the hand still runs.
    table.Run(2);
    ASSERT_TRUE(master.Game()->isRoundInProgress) << "the hand ended before the old master came back";
    // The player looks before acting again.
    table.StopPlaying(master);
    master.app->SetFocus(true);
    for (int seat : c.pausedBefore) peers[static_cast<std::size_t>(seat)]->app->SetFocus(true);
    // What the player sees on coming back: the turn the table is at, and the bar that goes with it.
    table.Until([&] { return master.Game()->currentTurnIndex == newMaster.Game()->currentTurnIndex; }, 2,
                "the turn is the new master's");
    const table::Player* mine = master.MySeat();
    if (master.Game()->isRoundInProgress && mine->isActive && !mine->isFolded && !mine->isAllIn) {
        const bool myTurn = master.Game()->currentTurnIndex == master.Seat();
        EXPECT_EQ(master.Controls()->IsActiveBarShown(), myTurn);
        EXPECT_EQ(master.Controls()->IsPassiveBarShown(), !myTurn);
    }
    table.Settle();
    EXPECT_FALSE(PausedFlag(newMaster, master));
    EXPECT_EQ(master.IsMaster(), &newMaster == &master) << "coming back does not change the role";
    table.OnTurn(master, scenario::CheckOrCall);

    table.Until([&] { return AllSettled(ledgers, 1); }, 200, "the hand is settled");
    table.Settle();
    table.ExpectChipsConserved(0, "the handed-over hand");
    table.ExpectAgreement("the handed-over hand");
    // The new master runs the next hand from its start.
    table.Until([&] { return AllSettled(ledgers, 2); }, 300, "the next hand is settled");
    table.Settle();
    table.ExpectChipsConserved(1, "the new master's hand");
    table.ExpectAgreement("the new master's hand");
    EXPECT_EQ(table.Master(), &newMaster);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MasterFocusLoss,
    ::testing::Values(FocusCase{"after_a_move", FocusMoment::AFTER_A_MOVE, 0, {}, 1},
                      FocusCase{"between_streets", FocusMoment::BETWEEN_STREETS, 0, {}, 1},
                      FocusCase{"as_a_turn_starts", FocusMoment::AS_A_TURN_STARTS, 0, {}, 1},
                      FocusCase{"past_a_paused_peer", FocusMoment::AFTER_A_MOVE, 0, {1}, 2},
                      FocusCase{"past_a_paused_peer_between_streets", FocusMoment::BETWEEN_STREETS, 0, {1}, 2},
                      FocusCase{"nobody_in_the_foreground", FocusMoment::AFTER_A_MOVE, 0, {1, 2, 3, 4}, 0},
                      FocusCase{"after_a_move_latency100ms", FocusMoment::AFTER_A_MOVE, 0.1, {}, 1},
                      FocusCase{"between_streets_latency250ms", FocusMoment::BETWEEN_STREETS, 0.25, {}, 1},
                      FocusCase{"as_a_turn_starts_latency100ms", FocusMoment::AS_A_TURN_STARTS, 0.1, {}, 1},
                      FocusCase{"past_a_paused_peer_latency100ms", FocusMoment::AFTER_A_MOVE, 0.1, {1}, 2}),
    [](const ::testing::TestParamInfo<FocusCase>& param) { return std::string(param.param.name); });

// The other players of a sit-and-go table leave during a hand; their turns run out, and at the
// next hand's start the one player left is shown the prize and given it.
TEST(LastPlayerStanding, IsShownThePrizeOfTheSitAndGo) {
    TableScenario table(27);
    std::vector<Peer*> peers = table.SitAndGo("last-standing", std::vector<float>(5, 200));
    ASSERT_EQ(peers.size(), 5u);
    Peer& winner = *peers[0];
    HandLedger& ledger = table.Watch(winner);
    table.OnTurn(winner, scenario::CheckOrCall);
    table.Until([&] { return winner.Game()->isRoundInProgress; }, 30, "the first hand starts");
    for (std::size_t i = 1; i < peers.size(); ++i) table.Leave(*peers[i]);
    const float chips = winner.profile->chips;
    const float prize = winner.selection->selection_SitNGo.reward;
    table.Until([&] { return winner.Shown("GameScene/WinnerPanel"); }, 300, "the prize is shown");
    const auto* text = winner.app->FindAs<engine::Label>("GameScene/WinnerPanel/Text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "You have won " + net::STATIC_STRINGS::GetFormattedValue(prize));
    EXPECT_FLOAT_EQ(winner.profile->chips, chips + prize);
    ASSERT_EQ(ledger.Settled(), 1);
    // The survivor of the first hand took its pot; no further hand starts.
    EXPECT_GT(ledger.hands[0].won[0], 0);
    table.Run(20);
    EXPECT_EQ(ledger.hands.size(), 1u);
    EXPECT_FLOAT_EQ(winner.profile->chips, chips + prize) << "the prize was given more than once";
}

}  // namespace
