// The master role changing hands while messages of the old master are still on their way: a
// peer arriving as the table starts, a joiner made master before it has caught up, an arrival
// announced to a master that is handing over, the settling of a hand that a computer player
// wins, and a turn clock that runs out during the switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TableScenario.h"
#include "engine/App.h"
#include "table/Player.h"
#include "table/PlayersManager.h"
#include "table/TurnTimer.h"

namespace {

using scenario::Choice;
using scenario::HandLedger;
using scenario::Peer;
using scenario::TableScenario;
using table::MoveType;

int OccupiedBots(const Peer& peer) {
    int bots = 0;
    for (const table::Player* seat : peer.Players()->GetPlayerList()) bots += seat->isOccupied && seat->isBot ? 1 : 0;
    return bots;
}

// Every seat as two peers hold it: who sits there, whether a computer player, and its chips.
std::vector<std::string> SeatDifferences(const Peer& a, const Peer& b) {
    std::vector<std::string> found;
    for (int i = 0; i < a.Players()->SeatCount(); ++i) {
        const table::Player* x = a.SeatAt(i);
        const table::Player* y = b.SeatAt(i);
        const std::string seat = b.name + " against " + a.name + ", seat " + std::to_string(i) + ": ";
        if (x->isOccupied != y->isOccupied) found.push_back(seat + "occupied");
        if (x->isActive != y->isActive) found.push_back(seat + "active");
        if (!x->isOccupied && !x->isActive) continue;
        if (x->isBot != y->isBot) found.push_back(seat + "computer player");
        if (x->balance != y->balance) {
            found.push_back(seat + "balance " + std::to_string(y->balance) + " for " + std::to_string(x->balance));
        }
    }
    return found;
}

void ExpectSameSeats(const Peer& a, const Peer& b, const std::string& when) {
    for (const auto& difference : SeatDifferences(a, b)) ADD_FAILURE() << when << ": " << difference;
}

void FoldAlways(Peer& peer) {
    scenario::PressMove(peer, "FOLD");
}

Choice Seats(int seats) {
    Choice choice;
    choice.maxPlayers = seats;
    return choice;
}

// How the master leaves the table it has just started, before the first hand's reset.
enum class Going { FOCUS_LOSS, DEPARTURE };

class ArrivalAsTheTableStarts : public ::testing::TestWithParam<Going> {};

// Two peers arrive in the seconds between the creator's start message and the first reset, so
// they have seen no step of a hand. When the creator's app goes to the background, the new
// master finds the table started (the creator publishes that it plays) and plays its first hand
// with the computer players already seated: none is added and the table is not started twice.
// When the creator leaves instead, nobody plays yet: the new master starts the table, and the
// other arrival learns of every computer player it seats.
TEST_P(ArrivalAsTheTableStarts, TheNewMasterPlaysTheTableEveryPeerKnows) {
    TableScenario table(41);
    Peer& ann = table.Add("Ann", Seats(9));
    Peer& ben = table.Add("Ben", Seats(9));
    Peer& cat = table.Add("Cat", Seats(9));
    table.Create(ann, "starting");
    table.Until([&] { return ann.Game()->isWaitingBeforeNextRound; }, 5, "the table starts");
    const int bots = OccupiedBots(ann);
    table.Join(ben, "starting");
    table.Join(cat, "starting");
    table.Until([&] { return ben.Seat() != -1 && cat.Seat() != -1; }, 5, "the arrivals are seated");
    table.Settle();
    ASSERT_FALSE(ben.Game()->isTableStarted) << "the arrival came after the first reset";
    ASSERT_EQ(OccupiedBots(ben), bots) << "the arrival does not know the computer players";

    if (GetParam() == Going::FOCUS_LOSS) {
        ann.app->SetFocus(false);
    } else {
        table.Leave(ann);
    }
    table.Until([&] { return table.Master() == &ben; }, 5, "Ben becomes master");
    HandLedger& benHands = table.Watch(ben);
    HandLedger& catHands = table.Watch(cat);
    for (Peer* peer : {&ben, &cat}) table.OnTurn(*peer, scenario::CheckOrCall);
    table.Until([&] { return benHands.Settled() >= 1 && catHands.Settled() >= 1; }, 300, "the first hand is settled");
    table.Settle();
    EXPECT_EQ(benHands.hands.size(), 1u) << "the table was started twice";
    if (GetParam() == Going::FOCUS_LOSS) {
        EXPECT_EQ(OccupiedBots(ben), bots) << "computer players were added to a running table";
        ExpectSameSeats(ann, ben, "the creator in the background");
    }
    ExpectSameSeats(ben, cat, "the first hand");
    table.ExpectChipsConserved(0, "the first hand");
    table.ExpectAgreement("the first hand");
}

INSTANTIATE_TEST_SUITE_P(Table, ArrivalAsTheTableStarts, ::testing::Values(Going::FOCUS_LOSS, Going::DEPARTURE),
                         [](const ::testing::TestParamInfo<Going>& param) {
                             return std::string(param.param == Going::FOCUS_LOSS ? "focus_loss" : "departure");
                         });

// The master's app goes to the background just as it has seated a joiner, before the joiner's
// requests for the seats and the hand reach it. The joiner, made master without knowing the
// table, gives the role back to the master it came from, asks again, and plays from the next
// hand with the same seats as everyone else; no computer player is added.
TEST(HandOver, AJoinerMadeMasterBeforeItCaughtUpGivesTheRoleBack) {
    TableScenario table(43, 0.05, 0.1);
    Peer& ann = table.Add("Ann", Seats(5));
    Peer& ben = table.Add("Ben", Seats(5));
    table.Create(ann, "giving-back");
    table.OnTurn(ann, scenario::CheckOrCall);
    table.Until([&] { return ann.Game()->isRoundInProgress; }, 20, "the first hand runs");
    const int bots = OccupiedBots(ann);
    table.Join(ben, "giving-back");
    table.Until([&] { return ben.Seat() != -1; }, 5, "Ben is seated");
    ann.app->SetFocus(false);
    table.Until([&] { return table.Master() == &ben; }, 5, "the role reaches Ben");
    table.Until([&] { return table.Master() == &ann; }, 5, "Ben gives the role back");
    ann.app->SetFocus(true);
    table.Settle();
    ExpectSameSeats(ann, ben, "after the role came back");
    EXPECT_EQ(OccupiedBots(ben), bots);

    HandLedger& annHands = table.Watch(ann);
    HandLedger& benHands = table.Watch(ben);
    table.OnTurn(ben, scenario::CheckOrCall);
    table.Until([&] { return annHands.Settled() >= 1 && benHands.Settled() >= 1; }, 300, "Ben's first hand is settled");
    table.Settle();
    EXPECT_TRUE(annHands.hands[0].active[static_cast<std::size_t>(ben.Seat())]) << "Ben sat out the next hand";
    EXPECT_EQ(OccupiedBots(ann), bots) << "computer players were added";
    ExpectSameSeats(ann, ben, "Ben's first hand");
    table.ExpectChipsConserved(0, "Ben's first hand");
    table.ExpectAgreement("Ben's first hand");
}

// A newcomer announces itself to a master that has just asked the service to hand its role
// over: the old master seats nobody any more, and the newcomer announces itself again to the
// new master, which seats it on a free seat every peer sees taken.
TEST(HandOver, AnArrivalAnnouncedDuringTheSwitchIsSeatedByTheNewMaster) {
    TableScenario table(47);
    Peer& ann = table.Add("Ann", Seats(9));
    Peer& ben = table.Add("Ben", Seats(9));
    Peer& cat = table.Add("Cat", Seats(9));
    ann.transport->SetLatency(0.2);
    cat.transport->SetLatency(0.05);
    table.Create(ann, "switching");
    table.Join(ben, "switching");
    table.Until([&] { return ben.Seat() != -1 && ann.Game()->isRoundInProgress; }, 20, "Ben sits at a running table");
    table.Settle();
    // Cat's announcement reaches the service before Ann's request for the switch, and Ann after
    // she made it.
    table.Join(cat, "switching");
    ann.app->SetFocus(false);
    table.Until([&] { return cat.Seat() != -1; }, 10, "Cat is seated");
    table.Settle();
    EXPECT_EQ(table.Master(), &ben);
    for (Peer* peer : {&ann, &ben, &cat}) {
        const table::Player* seat = peer->SeatAt(cat.Seat());
        EXPECT_TRUE(seat->isOccupied && !seat->isBot) << peer->name << " does not see Cat's seat taken";
    }
    EXPECT_NE(cat.Seat(), ben.Seat());
    EXPECT_NE(cat.Seat(), ann.Seat());
    ExpectSameSeats(ben, ann, "after Cat sat down");
    ExpectSameSeats(ben, cat, "after Cat sat down");
}

// When, around a hand that only computer players contest, the master's app goes to the
// background.
enum class BotHandMoment {
    // The master has relayed the computer players' blinds; the relays are on their way back.
    BLINDS_RELAYED,
    // The master's settling has paid the pot on its copy; the other copies' settlings are behind.
    POT_PAID_BY_THE_MASTER,
};

class ComputerSeatsAcrossTheSwitch : public ::testing::TestWithParam<BotHandMoment> {};

// The computer seats' chips belong to the master. The blinds it relayed before the switch are
// paid by it, and the pot of a settling it began is paid by it, after the switch as well; the
// new master pays neither a second time, and nobody leaves them unpaid.
TEST_P(ComputerSeatsAcrossTheSwitch, ArePaidOnceByTheMasterOfTheStep) {
    TableScenario table(53, 0.05, 0.1);
    Peer& ann = table.Add("Ann", Seats(5));
    Peer& ben = table.Add("Ben", Seats(5));
    table.Create(ann, "computer-seats");
    table.Join(ben, "computer-seats");
    table.Until([&] { return ben.Seat() != -1; }, 5, "Ben is seated");
    HandLedger& annHands = table.Watch(ann);
    HandLedger& benHands = table.Watch(ben);
    for (Peer* peer : {&ann, &ben}) table.OnTurn(*peer, FoldAlways);
    table.Until([&] { return annHands.hands.size() == 1 && benHands.hands.size() == 1; }, 60,
                "Ben's first hand starts");
    if (GetParam() == BotHandMoment::BLINDS_RELAYED) {
        // The blind requests go to the service and back (0.2 s), the relays leave a moment later.
        table.Run(0.3);
    } else {
        // The end of the hand travels slowly and Ann's payments after it fast, so that Ben's
        // settling runs half a second behind hers and her payments reach him before his own.
        ann.transport->SetLatency(0.4);
        scenario::UntilTheMasterEndsTheHand(table, ann);
        ann.transport->SetLatency(0.0);
        const auto& won = annHands.hands[0].won;
        table.Until([&] { return std::any_of(won.begin(), won.end(), [](float w) { return w > 0; }); }, 30,
                    "Ann's settling pays the pot");
    }
    ann.app->SetFocus(false);
    table.Until([&] { return table.Master() == &ben; }, 5, "the role reaches Ben");
    table.Until([&] { return annHands.Settled() >= 1 && benHands.Settled() >= 1; }, 300, "the hand is settled");
    table.Settle();
    // Both humans folded: a computer player took the pot.
    float botsWon = 0;
    for (int i = 0; i < ann.Players()->SeatCount(); ++i) {
        if (ann.SeatAt(i)->isBot) botsWon += annHands.hands[0].won[static_cast<std::size_t>(i)];
    }
    EXPECT_GT(botsWon, 0);
    table.ExpectChipsConserved(0, "the computer players' hand");
    table.ExpectAgreement("the computer players' hand");
    ExpectSameSeats(ann, ben, "the computer players' hand");
}

INSTANTIATE_TEST_SUITE_P(Table, ComputerSeatsAcrossTheSwitch,
                         ::testing::Values(BotHandMoment::BLINDS_RELAYED, BotHandMoment::POT_PAID_BY_THE_MASTER),
                         [](const ::testing::TestParamInfo<BotHandMoment>& param) {
                             const bool blinds = param.param == BotHandMoment::BLINDS_RELAYED;
                             return std::string(blinds ? "blinds_relayed" : "pot_paid_by_the_master");
                         });

// The master's app goes to the background a moment before the clock of a seat whose player is
// away runs out; the switch reaches the new master after its own copy of the clock ran out. The
// new master folds the seat at once: the seat gets its turn's length, not a second one.
TEST(HandOver, AClockThatRanOutDuringTheSwitchFoldsTheSeat) {
    const double latency = 0.5;
    TableScenario table(59, 0.05, latency);
    const std::vector<Peer*> peers = table.SitAndGo("clock-switch", std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        ledgers.push_back(&table.Watch(*peers[i]));
        if (i != 4) table.OnTurn(*peers[i], scenario::CheckOrCall);
    }
    Peer& ann = *peers[0];
    const table::TurnTimer& clock = *ann.Game()->turnTimer;
    table.Until([&] { return ann.Game()->currentTurnIndex == 4 && clock.IsShown(); }, 60, "the away seat's turn");
    const double turnStartedAt = table.loop.Time();
    table.Until([&] { return clock.time_elapsedTurnTime >= clock.time_totalTurnTime - 0.2; }, 30,
                "the clock is about to run out");
    ann.app->SetFocus(false);
    table.Until([&] { return ledgers[1]->Current()->Has(4, MoveType::FOLD); }, 60, "the away seat is folded");
    const auto& moves = ledgers[1]->Current()->moves;
    const auto fold = std::find_if(moves.begin(), moves.end(), [](const scenario::MoveRecord& m) {
        return m.seat == 4 && m.type == MoveType::FOLD;
    });
    EXPECT_LE(fold->time - turnStartedAt, table.content.turnSeconds + 6 * latency + 0.5)
        << "the seat was given a second turn's length";
    ann.app->SetFocus(true);
    const auto settled = [&] {
        return std::all_of(ledgers.begin(), ledgers.end(), [](const HandLedger* l) { return l->Settled() >= 1; });
    };
    table.Until(settled, 300, "the hand is settled");
    table.Settle();
    table.ExpectChipsConserved(0, "the hand of the switch");
    table.ExpectAgreement("the hand of the switch");
}

// The master's app goes to the background and the peer it hands the role to leaves before the
// service gets the request, so the switch never comes. Meanwhile a newcomer announces itself
// and is kept waiting; once the hand-over has run out, the master goes on with the hand and
// seats the newcomer.
TEST(HandOver, AMasterWhoseSwitchFailsGoesOnAndSeatsWhoCameMeanwhile) {
    TableScenario table(67);
    Peer& ann = table.Add("Ann", Seats(9));
    Peer& ben = table.Add("Ben", Seats(9));
    Peer& cat = table.Add("Cat", Seats(9));
    table.Create(ann, "failed-switch");
    table.Join(ben, "failed-switch");
    for (Peer* peer : {&ann, &ben}) table.OnTurn(*peer, scenario::CheckOrCall);
    table.Until([&] { return ben.Seat() != -1 && ann.Game()->isRoundInProgress; }, 20, "Ben sits at a running table");
    HandLedger& annHands = table.Watch(ann);
    table.Until([&] { return annHands.hands.size() == 1 && ann.Game()->isRoundInProgress; }, 200,
                "the next hand runs");
    ann.transport->SetLatency(0.3);
    ann.app->SetFocus(false);
    table.Leave(ben);
    table.Join(cat, "failed-switch");
    table.Until([&] { return cat.Seat() != -1; }, 10, "Cat is seated");
    EXPECT_EQ(table.Master(), &ann);
    ann.app->SetFocus(true);
    table.Until([&] { return annHands.Settled() >= 1; }, 200, "the hand is settled");
    table.Settle();
    table.ExpectChipsConserved(0, "the hand of the failed switch");
    ExpectSameSeats(ann, cat, "after Cat sat down");
}

// A peer seated between the move that ends a betting round and the end of the round becomes
// master when the old master leaves during the steps between the streets. It never applied that
// move, yet it learns from the end of the round that the next turn follows, and sends it: the
// next street is played.
TEST(HandOver, APeerSeatedAsTheRoundEndsSendsTheNextTurnAsNewMaster) {
    TableScenario table(71, 0.05, 0.1);
    Peer& ann = table.Add("Ann", Seats(9));
    Peer& cat = table.Add("Cat", Seats(9));
    table.Create(ann, "round-end");
    ASSERT_TRUE(cat.client->JoinRoom("round-end").ok());
    table.Until([&] { return cat.client->InRoom(); }, 5, "Cat is in the room");
    // Ann calls or checks along until her move is the one that ends a betting round before the
    // river.
    const auto endsTheRound = [&] {
        engine::AppScope scope(*ann.app);
        const table::GameManager& game = *ann.Game();
        return game.GetNextTurnIndex() == game.cycleOverIndex &&
               game.communityCardsRound < table::CommunityCardsRound::RIVER;
    };
    bool found = false;
    for (int turn = 0; turn < 40 && !found; ++turn) {
        table.Until([&] { return ann.MyTurn(); }, 300, "Ann's turn");
        found = endsTheRound();
        if (!found) scenario::CheckOrCall(ann);
        table.Run(0.1);
    }
    ASSERT_TRUE(found) << "Ann's move never ended a betting round";
    // Cat's seat is assigned while Ann's move is relayed and before the end of the round reaches
    // Cat.
    cat.selection->maxPlayers = cat.client->CurrentRoom()->maxPlayers;
    cat.app->LoadScreenNow("GameScene");
    table.Run(0.15);
    scenario::CheckOrCall(ann);
    table.Until([&] { return cat.Seat() != -1; }, 5, "Cat is seated");
    const int settled = cat.Game()->handsSettled;
    table.Run(1);
    table.Leave(ann);
    table.Until([&] { return table.Master() == &cat; }, 15, "Cat becomes master");
    table.Until([&] { return cat.Game()->handsSettled > settled; }, 200, "the hand is settled");
}

// A peer arrives during the settling of a hand a computer player wins, after the master that
// ended the hand handed its role over and before that master's settling pays the pot. It takes
// the computer seats' balances from the master only; the new master passes the payment on.
TEST(HandOver, AnArrivalDuringTheSettlingLearnsTheComputerSeatsWinnings) {
    TableScenario table(73, 0.05, 0.1);
    Peer& ann = table.Add("Ann", Seats(9));
    Peer& ben = table.Add("Ben", Seats(9));
    Peer& cat = table.Add("Cat", Seats(9));
    table.Create(ann, "settling-arrival");
    table.Join(ben, "settling-arrival");
    table.Until([&] { return ben.Seat() != -1; }, 5, "Ben is seated");
    HandLedger& annHands = table.Watch(ann);
    for (Peer* peer : {&ann, &ben}) table.OnTurn(*peer, FoldAlways);
    table.Until([&] { return annHands.hands.size() == 1; }, 60, "Ben's first hand starts");
    scenario::UntilTheMasterEndsTheHand(table, ann);
    ann.app->SetFocus(false);
    table.Until([&] { return table.Master() == &ben; }, 5, "the role reaches Ben");
    table.Join(cat, "settling-arrival");
    table.Until([&] { return cat.Seat() != -1; }, 5, "Cat is seated");
    ASSERT_EQ(annHands.Settled(), 0) << "Cat came after the pot was paid";
    table.Until([&] { return annHands.Settled() >= 1; }, 60, "the hand is settled");
    table.Settle();
    float botsWon = 0;
    for (int i = 0; i < ann.Players()->SeatCount(); ++i) {
        if (ann.SeatAt(i)->isBot) botsWon += annHands.hands[0].won[static_cast<std::size_t>(i)];
    }
    EXPECT_GT(botsWon, 0);
    ExpectSameSeats(ben, cat, "after the settling");
    ExpectSameSeats(ben, ann, "after the settling");
}

// A peer arrives during a showdown's settling and is made master before the settling is over:
// it did not run that settling, so it starts the next hand only once the settling can be over on
// every peer. The master that pays the pot is not reset in the middle of its payments.
TEST(HandOver, AnArrivalMadeMasterDuringTheSettlingLetsItEndFirst) {
    TableScenario table(79, 0.05, 0.1);
    Peer& ann = table.Add("Ann");
    Peer& cat = table.Add("Cat");
    table.Create(ann, "settling-master");
    HandLedger& annHands = table.Watch(ann);
    table.OnTurn(ann, scenario::CheckOrCall);
    const auto unfolded = [&] {
        int count = 0;
        for (int i = 0; i < ann.Players()->SeatCount(); ++i) {
            const table::Player* seat = ann.SeatAt(i);
            count += seat != nullptr && seat->Get_IsActiveAndNotFolded() ? 1 : 0;
        }
        return count;
    };
    // The first hand that reaches a showdown.
    for (int tries = 0; tries == 0 || (tries < 10 && unfolded() < 2); ++tries) {
        scenario::UntilTheMasterEndsTheHand(table, ann);
    }
    ASSERT_GE(unfolded(), 2) << "no hand reached a showdown";
    const std::size_t hand = annHands.hands.size() - 1;
    table.Join(cat, "settling-master");
    table.Until([&] { return cat.Seat() != -1 && cat.Game()->isCardsDistributed; }, 5, "Cat has the hand");
    ASSERT_FALSE(annHands.hands[hand].settled) << "Cat came after the pot was paid";
    ann.app->SetFocus(false);
    table.Until([&] { return table.Master() == &cat; }, 5, "the role reaches Cat");
    table.Until([&] { return annHands.hands.size() > hand + 1; }, 60, "the next hand starts");
    EXPECT_TRUE(annHands.hands[hand].settled) << "the next hand began before Ann had paid the pot";
    table.ExpectChipsConserved(hand, "the hand settled across the switch");
}

}  // namespace
