#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "TableScenario.h"
#include "table/Player.h"
#include "table_ui/Panel_PlayerControls.h"

namespace {

using scenario::HandLedger;
using scenario::HandRecord;
using scenario::Peer;
using scenario::TableScenario;
using table::AutoMoveType;
using table::MoveType;
using Buttons = std::set<std::string>;

// One turn of a scripted hand: whose it is, the move buttons its player must see, and what the
// player presses.
struct Step {
    int seat;
    Buttons shown;
    std::function<void(Peer&)> press;
};

struct ControlsCase {
    const char* name;
    std::vector<float> stacks;
    std::vector<Step> steps;
    // Checks on the moves as the master applied them.
    std::function<void(const HandRecord&, const std::vector<Peer*>&)> check;
};

void PrintTo(const ControlsCase& c, std::ostream* out) {
    *out << c.name;
}

std::function<void(Peer&)> Press(const std::string& button) {
    return [button](Peer& peer) { EXPECT_TRUE(scenario::PressMove(peer, button)) << peer.name << ": " << button; };
}

const Buttons kFacingABet = {"FOLD", "CALL", "RAISE"};
const Buttons kFoldOrAllIn = {"FOLD", "ALLIN"};

std::string Text(const Buttons& buttons) {
    std::string text;
    for (const auto& b : buttons) text += (text.empty() ? "" : " ") + b;
    return "{" + text + "}";
}

class PlayerControls : public ::testing::TestWithParam<ControlsCase> {};

// The active bar offers exactly the moves the turn allows, and the raise panel sends what its
// slider says.
TEST_P(PlayerControls, ShowTheMovesTheTurnAllows) {
    const ControlsCase& c = GetParam();
    TableScenario table(17);
    const std::vector<Peer*> peers = table.SitAndGo(std::string("controls-") + c.name, c.stacks);
    ASSERT_EQ(peers.size(), 5u);
    HandLedger& ledger = table.Watch(*peers[0]);
    std::size_t next = 0;
    for (Peer* peer : peers) {
        table.OnTurn(*peer, [&c, &next](Peer& p) {
            if (next >= c.steps.size()) return;
            const Step& step = c.steps[next++];
            if (p.Seat() != step.seat) {
                ADD_FAILURE() << "seat " << p.Seat() << " has the turn where seat " << step.seat << " should";
                next = c.steps.size();
                return;
            }
            EXPECT_EQ(scenario::ShownMoves(p), step.shown)
                << "seat " << step.seat << " sees " << Text(scenario::ShownMoves(p)) << ", not " << Text(step.shown);
            step.press(p);
        });
    }
    const int lastSeat = c.steps.back().seat;
    table.Until(
        [&] {
            if (next < c.steps.size() || ledger.Current() == nullptr) return false;
            for (const auto& move : ledger.Current()->moves) {
                if (move.seat == lastSeat && move.type != MoveType::SMALL_BLIND && move.type != MoveType::BIG_BLIND) {
                    return true;
                }
            }
            return false;
        },
        60, "the scripted turns are played");
    table.Settle();
    if (c.check) c.check(*ledger.Current(), peers);
}

const std::vector<float> kDeep(5, 2000);

// Opens the raise panel, checks what it offers and moves the slider to 37.8 before confirming.
void RaiseBy37Point8(Peer& peer) {
    ASSERT_TRUE(scenario::PressMove(peer, "RAISE"));
    EXPECT_EQ(scenario::ShownMoves(peer), (Buttons{"FOLD", "CALL", "HIDE_RAISE"}));
    auto* slider = peer.app->FindAs<engine::Slider>(scenario::RAISE_PANEL + "Slider");
    auto* label = peer.app->FindAs<engine::Label>(scenario::RAISE_PANEL + "Amount");
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(label, nullptr);
    // From the least raise, the big blind, to all the seat has beyond the call.
    EXPECT_EQ(slider->minValue, 20);
    EXPECT_EQ(slider->maxValue, 2000 - 20);
    EXPECT_EQ(slider->Value(), 20);
    EXPECT_EQ(label->text, "$20");
    slider->SetValue(37.8f);
    EXPECT_EQ(peer.Controls()->panel_Raise->raiseAmount, 37);
    EXPECT_EQ(label->text, "$37");
    EXPECT_TRUE(peer.Press(scenario::RAISE_PANEL + "CONFIRM"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlayerControls,
    ::testing::Values(
        // The first to act raises all the way: the slider at its maximum sends ALLIN, and the next
        // seat, whose whole stack is below the bet, may only fold or go all-in.
        ControlsCase{"facing_a_bet_above_the_balance",
                     {2000, 2000, 2000, 2000, 500},
                     {{3, kFacingABet, scenario::RaiseToMaximum}, {4, kFoldOrAllIn, Press("FOLD")}},
                     [](const HandRecord& hand, const std::vector<Peer*>&) {
                         EXPECT_EQ(hand.MovesOf(3), std::vector<MoveType>{MoveType::ALLIN});
                     }},
        // The small blind has 15 left: enough for the 10 to call, below the least raise of 20.
        ControlsCase{"a_call_below_the_least_raise",
                     {2000, 25, 2000, 2000, 2000},
                     {{3, kFacingABet, Press("CALL")},
                      {4, kFacingABet, Press("CALL")},
                      {0, kFacingABet, Press("CALL")},
                      {1, kFoldOrAllIn, Press("ALLIN")}},
                     {}},
        // Everyone before the big blind is all-in: it may call but has nobody to raise against.
        ControlsCase{"every_other_seat_all_in",
                     {300, 300, 2000, 300, 300},
                     {{3, kFacingABet, scenario::RaiseToMaximum},
                      {4, kFoldOrAllIn, Press("ALLIN")},
                      {0, kFoldOrAllIn, Press("ALLIN")},
                      {1, kFoldOrAllIn, Press("ALLIN")},
                      {2, Buttons{"FOLD", "CALL"}, Press("CALL")}},
                     {}},
        // Everyone calls the big blind, which then faces nothing and may check or raise.
        ControlsCase{"bets_level",
                     kDeep,
                     {{3, kFacingABet, Press("CALL")},
                      {4, kFacingABet, Press("CALL")},
                      {0, kFacingABet, Press("CALL")},
                      {1, kFacingABet, Press("CALL")},
                      {2, Buttons{"FOLD", "CHECK", "RAISE"}, Press("CHECK")}},
                     {}},
        // The slider at 37.8 raises by 37 on top of the call, and every peer sees that bet.
        ControlsCase{"slider_at_37_8",
                     kDeep,
                     {{3, kFacingABet, RaiseBy37Point8}},
                     [](const HandRecord& hand, const std::vector<Peer*>& peers) {
                         ASSERT_FALSE(hand.moves.empty());
                         const auto& move = hand.moves.back();
                         EXPECT_EQ(move.type, MoveType::BET);
                         EXPECT_EQ(move.amount, 37);
                         EXPECT_EQ(move.betAfter, 20 + 37);
                         for (const Peer* peer : peers) {
                             EXPECT_EQ(peer->SeatAt(3)->balance, 2000 - 57) << peer->name;
                             EXPECT_EQ(peer->SeatAt(3)->betAmountInCurrentRound, 57) << peer->name;
                         }
                     }}),
    [](const ::testing::TestParamInfo<ControlsCase>& param) { return std::string(param.param.name); });

}  // namespace

namespace {

// The pre-selected actions: armed on the passive bar while others act, carried out (or not) when
// the turn comes, and used once.
TEST(PreselectedActions, AreCarriedOutDisarmedOrLeftToThePlayerAsTheBetsStand) {
    TableScenario table(19);
    const std::vector<Peer*> peers = table.SitAndGo("preselected", kDeep);
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (Peer* peer : peers) ledgers.push_back(&table.Watch(*peer));
    Peer& ann = *peers[0];
    Peer& ben = *peers[1];
    Peer& cat = *peers[2];
    Peer& dan = *peers[3];
    Peer& eve = *peers[4];

    // The streets on which each seat's own active bar came up.
    std::vector<std::set<table::CommunityCardsRound>> sawBar(5);
    for (Peer* peer : {&ann, &ben, &cat, &eve}) {
        table.OnTurn(*peer, [&sawBar](Peer& p) {
            sawBar[static_cast<std::size_t>(p.Seat())].insert(scenario::Street(p));
            scenario::CheckOrCall(p);
        });
    }
    // While the first seat to act thinks, the others arm their actions.
    bool armedBeforeFlop = false;
    bool armedOnFlop = false;
    auto whileDanActs = [&](const Peer& peer, table::CommunityCardsRound street) {
        return peer.Game()->isRoundInProgress && scenario::Street(peer) == street &&
               peer.Game()->currentTurnIndex == 3 && peer.Controls()->IsPassiveBarShown();
    };
    table.everyFrame.push_back([&] {
        using table::CommunityCardsRound;
        if (!armedBeforeFlop && whileDanActs(ann, CommunityCardsRound::NONE) &&
            whileDanActs(ben, CommunityCardsRound::NONE) && whileDanActs(cat, CommunityCardsRound::NONE) &&
            whileDanActs(eve, CommunityCardsRound::NONE)) {
            armedBeforeFlop = true;
            EXPECT_TRUE(scenario::PressAuto(eve, AutoMoveType::CHECK_OR_FOLD));
            EXPECT_TRUE(scenario::PressAuto(ann, AutoMoveType::CALL));
            EXPECT_EQ(ann.Controls()->playerControls_Passive->callAmountMarked, 20);
            EXPECT_TRUE(scenario::PressAuto(ben, AutoMoveType::FOLD));
            EXPECT_EQ(scenario::Armed(ben), AutoMoveType::FOLD);
            EXPECT_TRUE(scenario::PressAuto(ben, AutoMoveType::FOLD));
            EXPECT_EQ(scenario::Armed(ben), AutoMoveType::NONE) << "tapping the armed button again disarms it";
            EXPECT_TRUE(scenario::PressAuto(cat, AutoMoveType::CALL_ANY));
        }
        if (!armedOnFlop && whileDanActs(ann, CommunityCardsRound::FLOP) &&
            whileDanActs(ben, CommunityCardsRound::FLOP)) {
            armedOnFlop = true;
            EXPECT_TRUE(scenario::PressAuto(ann, AutoMoveType::CHECK_OR_FOLD));
            EXPECT_TRUE(scenario::PressAuto(ben, AutoMoveType::CALL_ANY));
        }
    });
    table.OnTurn(dan, [&](Peer& p) {
        switch (scenario::Street(p)) {
            case table::CommunityCardsRound::NONE:
                if (armedBeforeFlop) scenario::RaiseWithSlider(p, 40);
                break;
            case table::CommunityCardsRound::FLOP:
                if (armedOnFlop) scenario::PressMove(p, "CHECK");
                break;
            default: scenario::CheckOrCall(p);
        }
    });

    // The raise comes after CALL was armed at 20: the call is disarmed and its button hidden,
    // while the other armed actions stay.
    const HandLedger& ledger = *ledgers[0];
    table.Until([&] { return ledger.Current() && ledger.Current()->Has(3, MoveType::BET); }, 40, "the first raise");
    table.Run(0.2);
    EXPECT_EQ(scenario::Armed(ann), AutoMoveType::NONE);
    EXPECT_FALSE(scenario::AutoShown(ann, AutoMoveType::CALL));
    EXPECT_TRUE(scenario::AutoShown(ann, AutoMoveType::CALL_ANY));
    EXPECT_EQ(scenario::Armed(eve), AutoMoveType::CHECK_OR_FOLD);
    EXPECT_EQ(scenario::Armed(cat), AutoMoveType::CALL_ANY);
    EXPECT_EQ(scenario::Armed(ben), AutoMoveType::NONE);

    // Facing the raise, CHECK_OR_FOLD folds and CALL_ANY calls, without the bar coming up; the
    // player whose CALL was disarmed and the one who disarmed FOLD get their bars.
    table.Until([&] { return ledger.Current()->Has(2, MoveType::CALL); }, 40, "the big blind answers the raise");
    EXPECT_EQ(ledger.Current()->MovesOf(4), std::vector<MoveType>{MoveType::FOLD});
    EXPECT_EQ(ledger.Current()->MovesOf(0), std::vector<MoveType>{MoveType::CALL});
    EXPECT_EQ(ledger.Current()->MovesOf(1), (std::vector<MoveType>{MoveType::SMALL_BLIND, MoveType::CALL}));
    EXPECT_EQ(ledger.Current()->MovesOf(2), (std::vector<MoveType>{MoveType::BIG_BLIND, MoveType::CALL}));
    EXPECT_EQ(sawBar[4].count(table::CommunityCardsRound::NONE), 0u) << "the armed fold showed the bar";
    EXPECT_EQ(sawBar[2].count(table::CommunityCardsRound::NONE), 0u) << "the armed call any showed the bar";
    EXPECT_EQ(sawBar[0].count(table::CommunityCardsRound::NONE), 1u);
    EXPECT_EQ(sawBar[1].count(table::CommunityCardsRound::NONE), 1u);
    // An armed action is used once.
    EXPECT_EQ(scenario::Armed(eve), AutoMoveType::NONE);
    EXPECT_EQ(scenario::Armed(cat), AutoMoveType::NONE);

    // On the flop the bets are level: CHECK_OR_FOLD checks by itself; CALL_ANY makes no move and
    // leaves the bar to the player.
    table.Until([&] { return ledger.Current()->MovesOf(2).size() >= 3; }, 60, "the big blind acts on the flop");
    const auto flop = [&](int seat) {
        std::vector<MoveType> moves;
        for (const auto& move : ledger.Current()->moves) {
            if (move.seat == seat && move.street == table::CommunityCardsRound::FLOP) moves.push_back(move.type);
        }
        return moves;
    };
    EXPECT_EQ(flop(3), std::vector<MoveType>{MoveType::CHECK});
    EXPECT_EQ(flop(0), std::vector<MoveType>{MoveType::CHECK});
    EXPECT_EQ(flop(1), std::vector<MoveType>{MoveType::CHECK});
    EXPECT_EQ(sawBar[0].count(table::CommunityCardsRound::FLOP), 0u) << "the armed check showed the bar";
    EXPECT_EQ(sawBar[1].count(table::CommunityCardsRound::FLOP), 1u) << "call any with the bets level made a move";
    EXPECT_EQ(scenario::Armed(ann), AutoMoveType::NONE);
    EXPECT_EQ(scenario::Armed(ben), AutoMoveType::NONE);

    table.Until([&] { return std::all_of(ledgers.begin(), ledgers.end(), [](auto* l) { return l->Settled() >= 1; }); },
                200, "the hand is settled");
    table.Settle();
    table.ExpectChipsConserved(0, "pre-selected actions");
    table.ExpectAgreement("pre-selected actions");
}

// A player tips the dealer during a hand: 50 chips leave its seat and its profile, every peer
// shows the seat's new balance and the dealer's answer, and the hand goes on.
TEST(TipDealer, TakesFiftyChipsFromTheSeatOnEveryPeer) {
    TableScenario table(37);
    const std::vector<Peer*> peers = table.SitAndGo("tip", kDeep);
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (Peer* peer : peers) {
        ledgers.push_back(&table.Watch(*peer));
        table.OnTurn(*peer, scenario::CheckOrCall);
    }
    Peer& tipper = *peers[3];
    table.Until([&] { return ledgers[0]->Current() && ledgers[0]->Current()->Has(3, MoveType::CALL); }, 40,
                "the tipper has called");
    const float balance = tipper.MySeat()->balance;
    const float chips = tipper.profile->chips;
    ASSERT_TRUE(tipper.Press("GameScene/TipDealer"));
    table.Settle();
    const float tip = table_ui::UIManager::TIP_AMOUNT;
    EXPECT_FLOAT_EQ(tipper.profile->chips, chips - tip);
    for (const Peer* peer : peers) {
        EXPECT_FLOAT_EQ(peer->SeatAt(3)->balance, balance - tip) << peer->name;
        const auto* said = peer->app->FindAs<engine::Label>("GameScene/Dealer/dialogCloud/text_dialog");
        ASSERT_NE(said, nullptr);
        EXPECT_FALSE(said->text.empty()) << peer->name << "'s dealer did not answer the tip";
        EXPECT_EQ(peer->Network()->droppedCalls, 0) << peer->name;
    }
    table.Until([&] { return std::all_of(ledgers.begin(), ledgers.end(), [](auto* l) { return l->Settled() >= 1; }); },
                200, "the hand is settled");
    table.Settle();
    table.ExpectChipsConserved(0, "the tipped hand", tip);
    table.ExpectAgreement("the tipped hand");
}

}  // namespace
