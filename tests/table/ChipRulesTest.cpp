#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TableScenario.h"
#include "net/PlayerData.h"
#include "net/STATIC_STRINGS.h"
#include "table/Player.h"
#include "table/TurnTimer.h"

namespace {

using platform::CallTarget;
using scenario::HandLedger;
using scenario::Peer;
using scenario::TableScenario;
using table::MoveType;

// Seat 3 raises; seat 4, with fewer chips than the call, asks to call anyway (as a pre-selected
// call or a modified client would). The master relays the all-in that call is: the seat pays
// what it has and no copy of the table shows a balance below 0.
TEST(ChipRulesTest, ACallTheChipsDoNotCoverIsTheAllInItIs) {
    TableScenario table(21);
    const std::vector<Peer*> peers = table.SitAndGo("short-call", {1000, 1000, 1000, 1000, 25});
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (Peer* peer : peers) ledgers.push_back(&table.Watch(*peer));
    table.OnTurn(*peers[3], [](Peer& peer) {
        if (!scenario::RaiseWithSlider(peer, 40)) scenario::CheckOrCall(peer);
    });
    table.OnTurn(*peers[4], [](Peer& peer) {
        engine::AppScope scope(*peer.app);
        peer.Game()->MakeMove(MoveType::CALL, 0);
    });
    for (int i : {0, 1, 2}) table.OnTurn(*peers[static_cast<std::size_t>(i)], scenario::CheckOrCall);
    table.Until([&] { return std::all_of(ledgers.begin(), ledgers.end(), [](auto* l) { return l->Settled() >= 1; }); },
                200, "the hand is settled");
    table.Settle();
    const auto& hand = ledgers[0]->hands[0];
    ASSERT_TRUE(hand.Has(4, MoveType::ALLIN)) << "the short call was not relayed as an all-in";
    EXPECT_FALSE(hand.Has(4, MoveType::CALL));
    for (const Peer* peer : peers) {
        for (int i = 0; i < 5; ++i) EXPECT_GE(peer->SeatAt(i)->balance, 0) << peer->name << " seat " << i;
    }
    table.ExpectChipsConserved(0, "short call");
    table.ExpectAgreement("short call");
}

// A blind is posted once per hand, by the blind seat: requests for a blind out of turn, again,
// or for the other blind are dropped by the master, and no bet moves.
TEST(ChipRulesTest, BlindRequestsOutOfTurnMoveNoBet) {
    TableScenario table(22);
    const std::vector<Peer*> peers = table.SitAndGo("blinds", std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    table.Until([&] { return scenario::TurnRunsEverywhere(peers, 3); }, 30, "the first turn starts everywhere");
    const table::GameManager& game = *peers[0]->Game();
    ASSERT_EQ(game.bigBlindIndex, 2);
    std::vector<float> bets;
    for (int i = 0; i < 5; ++i) bets.push_back(peers[0]->SeatAt(i)->betAmountInCurrentRound);
    const int dropped = peers[0]->Network()->droppedCalls;
    const auto blind = [](int seat, MoveType type) {
        return std::vector<platform::Value>{std::int32_t{seat}, std::int32_t{static_cast<int>(type)}, 0.0f};
    };
    // The big blind's holder asks three more times; another seat asks for both blinds.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(peers[2]->client->Call(CallTarget::MASTER, "RPC_Request_MakeMoveOnNetwork", blind(2, MoveType::BIG_BLIND)).ok());
    }
    ASSERT_TRUE(peers[1]->client->Call(CallTarget::MASTER, "RPC_Request_MakeMoveOnNetwork", blind(1, MoveType::BIG_BLIND)).ok());
    ASSERT_TRUE(peers[3]->client->Call(CallTarget::MASTER, "RPC_Request_MakeMoveOnNetwork", blind(3, MoveType::SMALL_BLIND)).ok());
    table.Settle();
    EXPECT_EQ(peers[0]->Network()->droppedCalls - dropped, 5);
    for (const Peer* peer : peers) {
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(peer->SeatAt(i)->betAmountInCurrentRound, bets[static_cast<std::size_t>(i)]) << peer->name << " seat " << i;
        }
    }
}

// A peer that publishes another player's seat index does not become its holder: every copy
// keeps taking that seat's calls from the player the master seated there, and the claim is
// ignored and counted.
TEST(ChipRulesTest, ASeatIsItsHoldersWhoeverClaimsItsIndex) {
    TableScenario table(23);
    const std::vector<Peer*> peers = table.SitAndGo("claims", std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (Peer* peer : peers) ledgers.push_back(&table.Watch(*peer));
    table.Until([&] { return scenario::TurnRunsEverywhere(peers, 3); }, 30, "the first turn starts everywhere");
    Peer& intruder = *peers[1];
    const std::string seatKey(net::STATIC_STRINGS::PLAYER_PROPERTIES::SEAT_INDEX);
    ASSERT_TRUE(intruder.client->SetLocalPlayerProperties({{seatKey, std::int32_t{3}}}).ok());
    table.Settle();
    for (const Peer* peer : peers) {
        if (peer != &intruder) {
            EXPECT_GE(peer->Network()->refusedSeatClaims, 1) << peer->name;
        }
    }
    // The intruder's fold in the turn seat's name is refused; the holder's own move counts.
    ASSERT_TRUE(intruder.client
                    ->Call(CallTarget::MASTER, "RPC_Request_MakeMoveOnNetwork",
                           {std::int32_t{3}, std::int32_t{static_cast<int>(MoveType::FOLD)}, 0.0f})
                    .ok());
    table.Settle();
    for (const Peer* peer : peers) EXPECT_FALSE(peer->SeatAt(3)->isFolded) << peer->name;
    for (Peer* peer : peers) table.OnTurn(*peer, scenario::CheckOrCall);
    table.Until([&] { return std::all_of(ledgers.begin(), ledgers.end(), [](auto* l) { return l->Settled() >= 1; }); },
                200, "the hand is settled");
    table.Settle();
    EXPECT_EQ(ledgers[0]->hands[0].MovesOf(3).front(), MoveType::CALL);
    table.ExpectChipsConserved(0, "claims");
    table.ExpectAgreement("claims");
}

}  // namespace

namespace {

// A peer that joins while the master still has a seat down as the computer player that sat there
// before can get the master's record of it after the new holder's own: the seat stays the
// player's, with the player's chips.
TEST(ChipRulesTest, AnOlderMasterRecordDoesNotTurnAPlayersSeatBackIntoAComputerSeat) {
    TableScenario table(24);
    const std::vector<Peer*> peers = table.SitAndGo("stale-record", std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    table.Until([&] { return scenario::TurnRunsEverywhere(peers, 3); }, 30, "the first turn starts everywhere");
    Peer& observer = *peers[4];
    const float balance = observer.SeatAt(1)->balance;
    net::PlayerData stale;
    stale.playerIndex = 1;
    stale.playerName = "Seat1";
    stale.playerBalance = 0;
    stale.isOccupied = true;
    stale.isActive = true;
    stale.isBot = true;
    platform::RemoteCall call;
    call.senderActorNumber = peers[0]->client->LocalPlayer().actorNumber;
    call.target = CallTarget::ALL;
    call.name = "RPC_SendMyPlayerInfo";
    call.arguments = {stale.ToJson()};
    ASSERT_TRUE(peers[0]->IsMaster());
    observer.Network()->OnRemoteCall(call);
    EXPECT_FALSE(observer.SeatAt(1)->isBot);
    EXPECT_EQ(observer.SeatAt(1)->balance, balance);
}

}  // namespace

namespace {

// The master ends a hand a computer player wins and leaves before its settling pays the pot:
// the new master pays the computer seats in its place, once, so that their winnings are not
// lost with the peer that owned their balances.
TEST(ChipRulesTest, AComputerSeatsWinningsOutliveTheMasterThatBeganTheSettling) {
    TableScenario table(53, 0.05, 0.1);
    sim::Choice choice;
    choice.maxPlayers = 5;
    Peer& ann = table.Add("Ann", choice);
    Peer& ben = table.Add("Ben", choice);
    table.Create(ann, "settling-master-gone");
    table.Join(ben, "settling-master-gone");
    table.Until([&] { return ben.Seat() != -1; }, 5, "Ben is seated");
    HandLedger& benHands = table.Watch(ben);
    for (Peer* peer : {&ann, &ben}) table.OnTurn(*peer, [](Peer& p) { scenario::PressMove(p, "FOLD"); });
    table.Until([&] { return benHands.hands.size() == 1; }, 60, "Ben's first hand starts");
    scenario::UntilTheMasterEndsTheHand(table, ann);
    // Ben's copy catches up with the hand's last moves and balances.
    table.Run(0.5);
    std::vector<float> before;
    for (const table::Player* seat : ben.Players()->GetPlayerList()) before.push_back(seat->balance);
    table.Leave(ann);
    table.Until([&] { return benHands.Settled() >= 1 && ben.IsMaster(); }, 60, "Ben settles the hand as master");
    table.Settle();
    float botsWon = 0;
    for (int i = 0; i < ben.Players()->SeatCount(); ++i) {
        const table::Player* seat = ben.SeatAt(i);
        if (!seat->isBot || !seat->isActive) continue;
        const float won = benHands.hands[0].won[static_cast<std::size_t>(i)];
        botsWon += won;
        EXPECT_FLOAT_EQ(seat->balance, before[static_cast<std::size_t>(i)] + won) << "computer seat " << i;
    }
    ASSERT_GT(botsWon, 0) << "a computer player was to win the pot";
}

// A player goes all-in and tips the dealer while the all-in is still on its way through the
// master. Every copy pays the all-in from the same balance: the tip leaves the seat only after
// the move, which took every chip, so the tip does not happen and its chips go back to the
// player's profile. No copy puts into the pot chips the seat never paid.
TEST(ChipRulesTest, ATipWhileTheSeatsAllInTravelsLeavesTheAllInWhole) {
    TableScenario table(91, 0.05, 0.1);
    Peer& ann = table.Add("Ann");
    Peer& ben = table.Add("Ben");
    table.Create(ann, "tip-all-in");
    table.Join(ben, "tip-all-in");
    table.Until([&] { return ben.Seat() != -1; }, 5, "Ben is seated");
    HandLedger& annHands = table.Watch(ann);
    HandLedger& benHands = table.Watch(ben);
    table.OnTurn(ann, scenario::CheckOrCall);
    table.Until([&] { return ben.MyTurn(); }, 120, "Ben's turn");
    const std::size_t hand = benHands.hands.size() - 1;
    const float chips = ben.MySeat()->balance;
    const float profile = ben.profile->chips;
    ASSERT_TRUE(scenario::PressMove(ben, "ALLIN") || scenario::RaiseToMaximum(ben));
    // The request has reached the master; its relay has not come back yet.
    table.Run(0.25);
    ASSERT_FALSE(ben.MySeat()->isAllIn) << "the all-in came back before the tip";
    ASSERT_TRUE(ben.Press("GameScene/TipDealer"));
    table.Settle();
    EXPECT_TRUE(ben.MySeat()->isAllIn);
    EXPECT_FLOAT_EQ(ben.MySeat()->betAmountInCurrentRound, ann.SeatAt(ben.Seat())->betAmountInCurrentRound);
    EXPECT_FLOAT_EQ(ben.MySeat()->balance, 0);
    EXPECT_FLOAT_EQ(ben.Network()->tipsCharged, 0);
    EXPECT_FLOAT_EQ(ben.profile->chips, profile - chips);
    table.Until([&] { return annHands.Settled() > static_cast<int>(hand) && benHands.Settled() > static_cast<int>(hand); },
                200, "the hand is settled");
    table.Settle();
    table.ExpectChipsConserved(hand, "the all-in with a tip on its way");
}

}  // namespace
