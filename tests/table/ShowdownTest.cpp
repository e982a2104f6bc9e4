#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "TableScenario.h"
#include "table/Player.h"
#include "table/TableLinks.h"
#include "table/TurnTimer.h"
#include "table_ui/Panel_PlayerControls.h"

namespace {

using scenario::HandLedger;
using scenario::HandRecord;
using scenario::Peer;
using scenario::TableScenario;
using table::CommunityCardsRound;
using table::MoveType;

// What each seat put into the pot during the hand, from its balances, its winnings and what the
// pot gave back to it.
std::vector<float> Contributions(const HandRecord& hand, const Peer& peer) {
    std::vector<float> paid(hand.active.size(), 0);
    for (std::size_t i = 0; i < paid.size(); ++i) {
        if (!hand.active[i]) continue;
        paid[i] = hand.startBalance[i] - (peer.SeatAt(static_cast<int>(i))->balance - hand.won[i] - hand.returned[i]);
    }
    return paid;
}

// The payout the ranks call for. The pots are peeled off the contributions from the bottom: the
// smallest contribution still open makes a pot of that much from every seat still open, which the
// best rank among its unfolded seats takes, shared equally; a pot only one seat made (or only
// folded seats) goes back to the seats that made it.
struct Payout {
    std::vector<float> won;
    std::vector<float> returned;
};
Payout PayoutByPots(const std::vector<std::vector<int>>& ranks, std::vector<float> open) {
    Payout payout{std::vector<float>(open.size(), 0), std::vector<float>(open.size(), 0)};
    while (true) {
        float smallest = 0;
        std::vector<std::size_t> makers;
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (open[i] <= 0) continue;
            makers.push_back(i);
            if (smallest == 0 || open[i] < smallest) smallest = open[i];
        }
        if (makers.empty()) return payout;
        for (std::size_t i : makers) open[i] -= smallest;
        const float pot = smallest * static_cast<float>(makers.size());
        std::vector<std::size_t> winners;
        for (const auto& rank : ranks) {
            for (int seat : rank) {
                const auto s = static_cast<std::size_t>(seat);
                if (std::find(makers.begin(), makers.end(), s) != makers.end()) winners.push_back(s);
            }
            if (!winners.empty()) break;
        }
        if (makers.size() == 1 || winners.empty()) {
            for (std::size_t i : makers) payout.returned[i] += pot / static_cast<float>(makers.size());
        } else {
            for (std::size_t i : winners) payout.won[i] += pot / static_cast<float>(winners.size());
        }
    }
}

std::string Describe(const std::vector<float>& values) {
    std::string text;
    for (float v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
    return "[" + text + "]";
}

// The streets each peer reached, and when.
struct StreetClock {
    std::vector<std::array<double, 4>> reachedAt;
    void Watch(TableScenario& table, const std::vector<Peer*>& peers) {
        reachedAt.assign(peers.size(), {-1, -1, -1, -1});
        table.everyFrame.push_back([this, &table, peers] {
            for (std::size_t p = 0; p < peers.size(); ++p) {
                const int street = static_cast<int>(scenario::Street(*peers[p]));
                for (int s = 1; s <= street; ++s) {
                    if (reachedAt[p][static_cast<std::size_t>(s)] < 0) {
                        reachedAt[p][static_cast<std::size_t>(s)] = table.loop.Time();
                    }
                }
            }
        });
    }
};

struct SidePotCase {
    const char* name;
    std::uint64_t seed;
    std::vector<float> buyIns;
    // The seats that go all-in at their first turn; the others check and call.
    std::vector<bool> allIn;
    // A seat that bets on the river, and how much (-1: nobody bets there).
    int riverBettor = -1;
    float riverBet = 0;
    // The one-way latency of every link to the room service.
    double latency = 0;
};

void PrintTo(const SidePotCase& c, std::ostream* out) {
    *out << c.name << " (seed " << c.seed << ")";
}

class SidePotShowdown : public ::testing::TestWithParam<SidePotCase> {};

// A full hand of five players with different stacks to the showdown. Every peer pays the pot
// rank by rank from its own copy; every copy must keep the table's chips and reach the same
// payments, and no seat with an entitlement takes more than it.
TEST_P(SidePotShowdown, PaysTheRanksWithinEntitlementsAndKeepsTheChips) {
    const SidePotCase& c = GetParam();
    TableScenario table(c.seed, 0.05, c.latency);
    const std::vector<Peer*> peers = table.SitAndGo(std::string("sidepots-") + c.name, c.buyIns);
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        ledgers.push_back(&table.Watch(*peers[i]));
        if (c.allIn[i]) {
            table.OnTurn(*peers[i], scenario::GoAllIn);
        } else if (static_cast<int>(i) == c.riverBettor) {
            const float bet = c.riverBet;
            table.OnTurn(*peers[i], [bet](Peer& peer) {
                if (scenario::Street(peer) == CommunityCardsRound::RIVER &&
                    peer.Shown(scenario::ACTIVE_BAR + "CHECK")) {
                    scenario::RaiseWithSlider(peer, bet);
                } else {
                    scenario::CheckOrCall(peer);
                }
            });
        } else {
            table.OnTurn(*peers[i], scenario::CheckOrCall);
        }
    }
    // An all-in seat's turn runs no clock: it passes by itself.
    bool clockForAllIn = false;
    table.everyFrame.push_back([&] {
        const table::GameManager* game = peers[0]->Game();
        const table::Player* turn = peers[0]->SeatAt(game->currentTurnIndex);
        if (game->isRoundInProgress && game->turnTimer->IsShown() && turn->isAllIn) clockForAllIn = true;
    });
    table.Until([&] { return std::all_of(ledgers.begin(), ledgers.end(), [](auto* l) { return l->Settled() >= 1; }); },
                200, "every peer has settled the hand");
    table.Settle();
    EXPECT_FALSE(clockForAllIn) << "an all-in seat's turn ran the clock";
    table.ExpectChipsConserved(0, c.name);
    table.ExpectAgreement(c.name);

    const Peer& master = *peers[0];
    const HandRecord& hand = ledgers[0]->hands[0];
    for (std::size_t i = 0; i < peers.size(); ++i) {
        EXPECT_TRUE(hand.hands[i].has_value()) << "seat " << i << " did not reach the showdown";
    }
    const std::vector<float> paid = Contributions(hand, master);
    const float pot = std::accumulate(paid.begin(), paid.end(), 0.0f);

    // The entitlements: an all-in seat is owed, of every seat's chips in the pot, as much as it
    // put in itself, whatever street it went all in on; what the others bet after that is theirs.
    float lastStreetBets = 0;
    if (c.riverBettor != -1) {
        std::vector<float> riverBet(peers.size(), 0);
        for (const auto& move : hand.moves) {
            if (move.street == CommunityCardsRound::RIVER)
                riverBet[static_cast<std::size_t>(move.seat)] = move.betAfter;
        }
        lastStreetBets = std::accumulate(riverBet.begin(), riverBet.end(), 0.0f);
        EXPECT_EQ(lastStreetBets, 3 * c.riverBet) << "the river bet was called by both other stacks";
    }
    std::vector<float> entitlement(peers.size(), 0);
    for (std::size_t x = 0; x < peers.size(); ++x) {
        if (!c.allIn[x]) continue;
        for (float other : paid) entitlement[x] += std::min(other, paid[x]);
        if (c.riverBettor != -1) {
            EXPECT_LE(entitlement[x], pot - lastStreetBets) << "seat " << x;
        }
    }

    const auto ranks = scenario::RanksOf(hand);
    const Payout expected = PayoutByPots(ranks, paid);
    for (std::size_t i = 0; i < peers.size(); ++i) {
        EXPECT_NEAR(hand.won[i], expected.won[i], 1e-3)
            << "seat " << i << ": paid " << Describe(hand.won) << ", the pots call for " << Describe(expected.won);
        EXPECT_NEAR(hand.returned[i], expected.returned[i], 1e-3)
            << "seat " << i << ": given back " << Describe(hand.returned) << ", the pots call for "
            << Describe(expected.returned);
        if (entitlement[i] > 0 && hand.won[i] > 0) {
            EXPECT_LE(hand.won[i], entitlement[i] + 1e-3) << "seat " << i << " took more than its entitlement";
            EXPECT_NEAR(hand.entitlementWhenPaid[i], entitlement[i], 1e-3) << "seat " << i << "'s entitlement";
        }
    }
    const float won = std::accumulate(hand.won.begin(), hand.won.end(), 0.0f);
    const float returned = std::accumulate(hand.returned.begin(), hand.returned.end(), 0.0f);
    EXPECT_NEAR(won + returned, pot, 1e-3) << "the pot is emptied into seats";
    EXPECT_EQ(hand.removed, 0.0f);
}

std::string SidePotCaseName(const ::testing::TestParamInfo<SidePotCase>& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    name += "_seed" + std::to_string(info.param.seed);
    if (info.param.latency > 0) name += "_latency" + std::to_string(static_cast<int>(info.param.latency * 1000)) + "ms";
    return name;
}

const std::vector<float> kLadder = {100, 300, 600, 1000, 2000};
const std::vector<bool> kEveryone = {true, true, true, true, true};
const std::vector<float> kTwoShort = {2000, 150, 2000, 400, 2000};
const std::vector<bool> kShortOnes = {false, true, false, true, false};

INSTANTIATE_TEST_SUITE_P(Table, SidePotShowdown,
                         ::testing::Values(SidePotCase{"everyone_all_in", 1, kLadder, kEveryone},
                                           SidePotCase{"everyone_all_in", 2, kLadder, kEveryone},
                                           SidePotCase{"everyone_all_in", 3, kLadder, kEveryone},
                                           SidePotCase{"everyone_all_in", 4, kLadder, kEveryone},
                                           SidePotCase{"everyone_all_in", 5, kLadder, kEveryone},
                                           SidePotCase{"short_all_in_river_bet", 1, kTwoShort, kShortOnes, 4, 50},
                                           SidePotCase{"short_all_in_river_bet", 2, kTwoShort, kShortOnes, 4, 50},
                                           SidePotCase{"short_all_in_river_bet", 3, kTwoShort, kShortOnes, 4, 50},
                                           SidePotCase{"everyone_all_in", 2, kLadder, kEveryone, -1, 0, 0.15},
                                           SidePotCase{"short_all_in_river_bet", 1, kTwoShort, kShortOnes, 4, 50,
                                                       0.15}),
                         SidePotCaseName);

struct FoldCase {
    const char* name;
    // A seat that raises by `raise` at its turn before the others fold (-1: nobody raises).
    int raiser;
    float raise;
    int survivor;
    // What the survivor put in and what the pot holds when the others have folded.
    float survivorPaid;
    float pot;
    double latency = 0;
};

void PrintTo(const FoldCase& c, std::ostream* out) {
    *out << c.name;
}

class EveryoneFolds : public ::testing::TestWithParam<FoldCase> {};

// Everyone but one seat folds: that seat takes the whole pot, the last round's bets included, at
// once and without a showdown; its user counts a played hand but no won one, and the table goes
// on to the next hand.
TEST_P(EveryoneFolds, TheSurvivorTakesThePotAndTheNextHandStarts) {
    const FoldCase& c = GetParam();
    TableScenario table(7, 0.05, c.latency);
    const std::vector<float> stacks(5, 1000);
    const std::vector<Peer*> peers = table.SitAndGo(std::string("folds-") + c.name, stacks);
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        ledgers.push_back(&table.Watch(*peers[i]));
        if (static_cast<int>(i) == c.raiser) {
            const float raise = c.raise;
            table.OnTurn(*peers[i], [raise](Peer& peer) { scenario::RaiseWithSlider(peer, raise); });
        } else {
            table.OnTurn(*peers[i], [](Peer& peer) { scenario::PressMove(peer, "FOLD"); });
        }
    }
    table.Until([&] { return std::all_of(ledgers.begin(), ledgers.end(), [](auto* l) { return l->Settled() >= 1; }); },
                120, "every peer has settled the hand");
    table.Settle();
    table.ExpectChipsConserved(0, c.name);
    table.ExpectAgreement(c.name);

    const HandRecord& hand = ledgers[0]->hands[0];
    const auto s = static_cast<std::size_t>(c.survivor);
    EXPECT_FLOAT_EQ(hand.won[s], c.pot);
    EXPECT_EQ(hand.removed, 0);
    for (std::size_t i = 0; i < peers.size(); ++i) {
        if (i != s) {
            EXPECT_EQ(hand.won[i], 0) << "seat " << i;
        }
        EXPECT_FLOAT_EQ(peers[i]->SeatAt(c.survivor)->balance, 1000 - c.survivorPaid + c.pot) << peers[i]->name;
    }
    // The hand ends with the last fold: the settling follows it (1 s, the collection, 2.5 s)
    // with no turn in between.
    ASSERT_FALSE(hand.moves.empty());
    const scenario::MoveRecord& last = hand.moves.back();
    EXPECT_EQ(last.type, MoveType::FOLD);
    EXPECT_LT(hand.settledTime - last.time, 4.0);

    const std::vector<float> paid = Contributions(hand, *peers[0]);
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const Peer& peer = *peers[i];
        const bool survivor = i == s;
        // Blinds and bets count for the user's challenge of chips put in.
        EXPECT_FLOAT_EQ(peer.challenges->progress[static_cast<int>(table::ChallengeType::c3_Amount_Total)], paid[i])
            << peer.name;
        EXPECT_EQ(peer.profile->roundsPlayed, survivor ? 1 : 0) << peer.name;
        EXPECT_EQ(peer.profile->roundsWon, 0) << peer.name;
        EXPECT_EQ(peer.challenges->progress[static_cast<int>(table::ChallengeType::c0_Count_Rounds)], survivor ? 1 : 0)
            << peer.name;
        EXPECT_FLOAT_EQ(peer.challenges->progress[static_cast<int>(table::ChallengeType::c2_Amount_Win)],
                        survivor ? c.pot : 0)
            << peer.name;
        // A sit-and-go table's chips are not the profile's: the profile paid the buy-in with the
        // seat, and paying in and winning at the table leave it at that.
        EXPECT_FLOAT_EQ(peer.profile->chips, 100000 - peer.selection->buyInAmount) << peer.name;
    }

    // The next hand starts by itself, with the blinds one seat on.
    table.Until([&] { return ledgers[0]->hands.size() >= 2 && ledgers[0]->hands[1].bigBlind != -1; }, 20,
                "the next hand posts its blinds");
    EXPECT_EQ(ledgers[0]->hands[1].smallBlind, 2);
    EXPECT_EQ(ledgers[0]->hands[1].bigBlind, 3);
}

INSTANTIATE_TEST_SUITE_P(Table, EveryoneFolds,
                         ::testing::Values(FoldCase{"to_the_big_blind", -1, 0, 2, 20, 30},
                                           FoldCase{"to_a_raiser", 3, 40, 3, 60, 90},
                                           FoldCase{"to_a_raiser_latency150ms", 3, 40, 3, 60, 90, 0.15}),
                         [](const ::testing::TestParamInfo<FoldCase>& param) { return std::string(param.param.name); });

// When a betting round ends with fewer than two seats able to bet, the master opens every street
// still closed at once, no turn follows, and the showdown pays the pot.
TEST(AllInRunOut, OpensTheRemainingStreetsAtOnceAndGoesToTheShowdown) {
    TableScenario table(11);
    const std::vector<Peer*> peers = table.SitAndGo("runout", {1000, 2000, 500, 1000, 1000});
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (Peer* peer : peers) ledgers.push_back(&table.Watch(*peer));
    for (int seat : {3, 4, 0})
        table.OnTurn(*peers[static_cast<std::size_t>(seat)], [](Peer& p) { scenario::PressMove(p, "FOLD"); });
    table.OnTurn(*peers[1], scenario::CheckOrCall);
    table.OnTurn(*peers[2], scenario::GoAllIn);
    StreetClock streets;
    streets.Watch(table, peers);
    double lastTurnClock = -1;
    table.everyFrame.push_back([&] {
        const table::GameManager* game = peers[0]->Game();
        if (game->turnTimer && game->turnTimer->IsShown()) lastTurnClock = table.loop.Time();
    });
    table.Until([&] { return std::all_of(ledgers.begin(), ledgers.end(), [](auto* l) { return l->Settled() >= 1; }); },
                120, "every peer has settled the hand");
    table.Settle();
    table.ExpectChipsConserved(0, "run-out");
    table.ExpectAgreement("run-out");

    const HandRecord& hand = ledgers[0]->hands[0];
    // Seat 3, the first to act and the end marker, folds: the marker passes to the big blind, so
    // the small blind's call ends the first round and the big blind speaks first on the flop.
    EXPECT_EQ(hand.MovesOf(1), (std::vector<MoveType>{MoveType::SMALL_BLIND, MoveType::CALL, MoveType::CALL}));
    EXPECT_EQ(hand.MovesOf(2), (std::vector<MoveType>{MoveType::BIG_BLIND, MoveType::ALLIN}));
    const scenario::MoveRecord& last = hand.moves.back();
    ASSERT_EQ(last.seat, 1);
    EXPECT_EQ(last.street, CommunityCardsRound::FLOP);
    // Between two betting rounds a street takes 4 s to open; the run-out opens both at once.
    for (std::size_t p = 0; p < peers.size(); ++p) {
        const auto& at = streets.reachedAt[p];
        const double moved = ledgers[p]->hands[0].moves.back().time;
        EXPECT_LT(at[1], moved) << peers[p]->name << " opened the flop after the last move";
        EXPECT_GE(at[2], moved) << peers[p]->name;
        EXPECT_LT(at[2], moved + 2 * table.Latency() + 0.3) << peers[p]->name << " did not open the turn at once";
        EXPECT_LT(at[3] - at[2], 0.1) << peers[p]->name << " did not open the river with the turn";
    }
    EXPECT_LE(lastTurnClock, last.time) << "a turn started after the run-out";

    // The showdown: the all-in seat can take only the pots it put into.
    ASSERT_TRUE(hand.hands[1] && hand.hands[2]);
    const std::vector<float> paid = Contributions(hand, *peers[0]);
    const float pot = std::accumulate(paid.begin(), paid.end(), 0.0f);
    EXPECT_FLOAT_EQ(pot, 1000);
    const Payout expected = PayoutByPots(scenario::RanksOf(hand), paid);
    for (std::size_t i = 0; i < peers.size(); ++i) {
        EXPECT_NEAR(hand.won[i], expected.won[i], 1e-3)
            << "paid " << Describe(hand.won) << ", the pots call for " << Describe(expected.won);
        EXPECT_NEAR(hand.returned[i], expected.returned[i], 1e-3);
    }
}

// The first turn of a new street may start as its bets are being reset: a bet made at once, the
// moment the player's bar comes up, counts in the new street and is collected with it.
TEST(NewStreet, AMoveAtItsFirstTurnCountsInThatStreet) {
    TableScenario table(29);
    const std::vector<Peer*> peers = table.SitAndGo("first-move", std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (Peer* peer : peers) ledgers.push_back(&table.Watch(*peer));
    for (Peer* peer : peers) table.OnTurn(*peer, scenario::CheckOrCall);
    // The first to act calls before the flop and bets 40 on the flop, without a moment's thought.
    int turns = 0;
    table.OnTurn(
        *peers[3],
        [&turns](Peer& peer) {
            if (++turns == 2) {
                EXPECT_TRUE(scenario::RaiseWithSlider(peer, 40));
            } else {
                scenario::CheckOrCall(peer);
            }
        },
        0);
    table.Until([&] { return ledgers[0]->Current() && ledgers[0]->Current()->Has(3, MoveType::BET); }, 60,
                "the bet on the flop");
    const scenario::MoveRecord bet = ledgers[0]->Current()->moves.back();
    EXPECT_EQ(bet.street, CommunityCardsRound::FLOP);
    EXPECT_EQ(bet.betAfter, 40);
    // Nothing wipes it before the flop's betting ends.
    table.Run(1.5);
    for (const Peer* peer : peers) {
        EXPECT_EQ(peer->SeatAt(3)->betAmountInCurrentRound, 40) << peer->name;
        EXPECT_EQ(peer->Game()->tableInfo.potAmount, 5 * 20) << peer->name << "'s pot before the flop's collection";
    }
    // At the next street the pot holds the first round and the flop's bets.
    table.Until([&] { return scenario::Street(*peers[0]) == CommunityCardsRound::TURN; }, 60, "the turn opens");
    for (const Peer* peer : peers) {
        EXPECT_EQ(peer->Game()->tableInfo.potAmount, 5 * 20 + 5 * 40) << peer->name;
    }
    table.Until([&] { return std::all_of(ledgers.begin(), ledgers.end(), [](auto* l) { return l->Settled() >= 1; }); },
                200, "the hand is settled");
    table.Settle();
    table.ExpectChipsConserved(0, "the flop bet");
    table.ExpectAgreement("the flop bet");
}

}  // namespace
