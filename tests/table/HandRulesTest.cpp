/*
 * Checks the betting, turn and pot arithmetic of table::rules on plain HandState values, with no
 * network, deck or screen involved. CheckMove and CheckBlind judge a move, while ApplyMove carries
 * it out: it pays the chips and may move cycleOverIndex, the marker that Outcome compares with the
 * next seat to tell whether the betting round is over. CollectBets then brings the bets into the
 * pot, and the settle functions share that pot out by what each seat contributed, or by
 * entitlements when no contributions are recorded. Several tests run a table of named rows, and
 * SCOPED_TRACE puts the failing row's name in the message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "table/HandRules.h"

namespace {

using table::HandState;
using table::MoveType;
using table::SeatState;
namespace rules = table::rules;

// A hand of `count` seats that all play, 1000 chips each, blinds 10/20.
HandState Hand(int count, float balance = 1000) {
    HandState hand;
    // The braces fill SeatState by position, so a change in the order of its members silently
    // changes what these eight values mean. Turn, marker and blind seats are not set here; a test
    // that depends on them sets them itself.
    hand.seats.assign(static_cast<std::size_t>(count), SeatState{true, true, false, false, balance, 0, 0, 0});
    hand.smallBlind = 10;
    hand.bigBlind = 20;
    hand.minimumRaise = 20;
    hand.phase = table::HandPhase::BETTING;
    return hand;
}

// Puts each bet in front of its seat as if it were also the seat's whole contribution to the hand.
// Balances are not reduced, so tests set them separately, and there must be no more bets than
// seats.
void SetBets(HandState& hand, const std::vector<float>& bets) {
    for (std::size_t i = 0; i < bets.size(); ++i) {
        hand.seats[i].bet = bets[i];
        hand.seats[i].contributed = bets[i];
    }
}

// ---- Moves and what they pay ----

struct PaymentCase {
    std::string name;
    // Becomes seat 1's bet. No row gives seat 0 a larger one, so this is the highest bet at the
    // table.
    float highest;
    float ownBet;
    float balance;
    MoveType type;
    // For a bet or raise, the chips on top of the call: 40 facing 20 with nothing in pays 20 + 40
    // = 60. The other moves pass 0, since their price follows from the table, the blinds or the
    // balance.
    float amount;
    float paid;
    bool allIn;
    // Whether the move reopens the betting, seen by the marker moving to seat 0. Blinds do not
    // count as raises, even the big blind of 20 posted over a bet of 10.
    bool raises;
};

TEST(HandRulesTest, EachMovePaysWhatTheTableAsksAndNeverMoreThanTheBalance) {
    const std::vector<PaymentCase> cases{
        {"call 20 with 10 in", 20, 10, 1000, MoveType::CALL, 0, 10, false, false},
        {"bet 40 facing 20 with nothing in", 20, 0, 1000, MoveType::BET, 40, 60, false, true},
        {"computer raise 60 facing 20 with 20 in", 20, 20, 1000, MoveType::RAISE, 60, 60, false, true},
        {"all-in of 100 against 20 is a raise", 20, 0, 100, MoveType::ALLIN, 0, 100, true, true},
        {"all-in of 15 against 20 is not", 20, 0, 15, MoveType::ALLIN, 0, 15, true, false},
        // The balance alone decides: 55 with 10 in against 60 is no raise although it makes 65.
        {"all-in of 55 with 10 in against 60", 60, 10, 55, MoveType::ALLIN, 0, 55, true, false},
        {"a call the chips do not cover pays them all", 20, 0, 5, MoveType::CALL, 0, 5, true, false},
        {"a call of exactly the balance empties it", 20, 0, 20, MoveType::CALL, 0, 20, true, false},
        {"a bet of every chip is all-in", 20, 0, 100, MoveType::BET, 80, 100, true, true},
        {"a check pays nothing", 0, 0, 1000, MoveType::CHECK, 0, 0, false, false},
        {"small blind", 0, 0, 1000, MoveType::SMALL_BLIND, 0, 10, false, false},
        {"big blind", 10, 0, 1000, MoveType::BIG_BLIND, 0, 20, false, false},
        {"a big blind beyond the chips posts them all", 10, 0, 15, MoveType::BIG_BLIND, 0, 15, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandState hand = Hand(3);
        hand.seats[1].bet = c.highest;
        // Set directly rather than through SetBets, so contributed starts at 0. After the move it
        // therefore equals the payment alone, while bet holds the earlier chips as well: calling
        // 20 with 10 in leaves bet 20 and contributed 10.
        hand.seats[0].bet = c.ownBet;
        hand.seats[0].balance = c.balance;
        hand.turn = 0;
        // The marker starts on a seat other than the mover, so a raise shows as a change from 2 to
        // 0.
        hand.cycleOverIndex = 2;
        const auto payment = rules::ApplyMove(hand, 0, c.type, c.amount);
        EXPECT_FLOAT_EQ(payment.paid, c.paid);
        EXPECT_EQ(hand.seats[0].allIn, c.allIn);
        EXPECT_EQ(hand.cycleOverIndex, c.raises ? 0 : 2);
        EXPECT_FLOAT_EQ(hand.seats[0].bet, c.ownBet + c.paid);
        EXPECT_GE(hand.seats[0].balance, 0);
        EXPECT_FLOAT_EQ(hand.seats[0].contributed, c.paid);
    }
}

// What the master relays for a request of the seat whose turn it is.
TEST(HandRulesTest, TheMasterRelaysACoveredMoveAndTurnsAnUncoveredCallIntoTheAllInItIs) {
    struct Case {
        std::string name;
        float balance;
        MoveType type;
        float amount;
        bool ok;
        // The move type the check hands back, which may differ from the one requested; NONE goes
        // with a refusal.
        MoveType relayed;
    };
    // Seat 0 faces a bet of 20 with nothing in.
    const std::vector<Case> cases{
        {"fold", 1000, MoveType::FOLD, 0, true, MoveType::FOLD},
        {"check facing a bet", 1000, MoveType::CHECK, 0, false, MoveType::NONE},
        {"call", 1000, MoveType::CALL, 0, true, MoveType::CALL},
        {"call for more than the balance", 5, MoveType::CALL, 0, true, MoveType::ALLIN},
        {"bet the chips cover", 1000, MoveType::BET, 40, true, MoveType::BET},
        {"bet beyond the chips", 50, MoveType::BET, 40, false, MoveType::NONE},
        {"bet of every chip", 60, MoveType::BET, 40, true, MoveType::ALLIN},
        {"raise below the minimum", 1000, MoveType::RAISE, 5, false, MoveType::NONE},
        {"all-in", 5, MoveType::ALLIN, 0, true, MoveType::ALLIN},
        {"a blind is no turn's move", 1000, MoveType::BIG_BLIND, 0, false, MoveType::NONE},
        {"none", 1000, MoveType::NONE, 0, false, MoveType::NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandState hand = Hand(3);
        SetBets(hand, {0, 20, 20});
        hand.seats[0].balance = c.balance;
        // A bet is measured together with the call it includes. A bet of 40 facing 20 costs 60: a
        // balance of 1000 leaves it a bet, exactly 60 turns it into an all-in, and 50 refuses it.
        // A call is treated more leniently, since a balance of 5 against 20 becomes an all-in
        // instead of a refusal.
        const auto check = rules::CheckMove(hand, 0, c.type, c.amount);
        EXPECT_EQ(check.ok, c.ok) << check.reason;
        EXPECT_EQ(check.type, c.relayed);
        if (!c.ok) {
            EXPECT_FALSE(check.reason.empty());
        }
    }
    HandState hand = Hand(3);
    hand.seats[0].folded = true;
    EXPECT_FALSE(rules::CheckMove(hand, 0, MoveType::FOLD, 0).ok) << "a folded seat has no move";
    hand.seats[1].allIn = true;
    // No bets are out in this hand, so a check would otherwise be in order; the refusal comes from
    // the all-in flag.
    EXPECT_FALSE(rules::CheckMove(hand, 1, MoveType::CHECK, 0).ok) << "an all-in seat has no move";
    // Every ordering comparison with NaN is false, so a test written only as "amount below the
    // minimum" would let it through and the balance would become NaN too.
    EXPECT_FALSE(rules::CheckMove(hand, 2, MoveType::BET, std::numeric_limits<float>::quiet_NaN()).ok);
}

TEST(HandRulesTest, ABlindIsPostedOncePerHandByTheBlindSeat) {
    HandState hand = Hand(4);
    hand.smallBlindIndex = 1;
    hand.bigBlindIndex = 2;
    EXPECT_FALSE(rules::CheckBlind(hand, 0, MoveType::SMALL_BLIND).ok);
    // Being a blind seat is not enough: seat 1 holds the small blind and may not post the big one.
    EXPECT_FALSE(rules::CheckBlind(hand, 1, MoveType::BIG_BLIND).ok);
    ASSERT_TRUE(rules::CheckBlind(hand, 2, MoveType::BIG_BLIND).ok);
    // The big blind goes in before the small one, so the later check on seat 1 also shows that the
    // two posts do not depend on their order.
    rules::ApplyMove(hand, 2, MoveType::BIG_BLIND, 0);
    EXPECT_FALSE(rules::CheckBlind(hand, 2, MoveType::BIG_BLIND).ok) << "a second big blind";
    EXPECT_FLOAT_EQ(hand.seats[2].bet, 20);
    EXPECT_TRUE(rules::CheckBlind(hand, 1, MoveType::SMALL_BLIND).ok);
    // CheckBlind accepts blind moves alone, even from a seat that may still post its blind.
    EXPECT_FALSE(rules::CheckBlind(hand, 1, MoveType::FOLD).ok);
}

// What the controls show, by the seat's chips against the bet it faces.
TEST(HandRulesTest, TheControlsOfferWhatTheChipsAllow) {
    struct Case {
        std::string name;
        float toCall;
        float balance;
        bool othersAllIn;
        // The buttons expected besides fold, which is offered in each row.
        bool check, call, raise, allIn;
    };
    const std::vector<Case> cases{
        {"bets level", 0, 1000, false, true, false, true, false},
        {"bets level, no chips", 0, 0, false, true, false, false, false},
        {"facing a bet", 20, 1000, false, false, true, true, false},
        {"facing a bet larger than the balance", 200, 100, false, false, false, false, true},
        {"enough to call but less than the minimum raise", 10, 15, false, false, false, false, true},
        {"nobody left to answer a raise", 20, 1000, true, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandState hand = Hand(3);
        // Seat 0 has nothing in, so the bet of the other two seats is exactly what it must call.
        SetBets(hand, {0, c.toCall, c.toCall});
        hand.seats[0].balance = c.balance;
        if (c.othersAllIn) hand.seats[1].allIn = hand.seats[2].allIn = true;
        // Call and raise give way to a single all-in when the chips left after calling do not
        // reach the minimum raise. With 15 chips facing 10, calling would leave 5 against a
        // minimum of 20, so all-in is offered although the call is covered. When the other seats
        // are all-in, a raise has nobody to answer it and the call stands alone.
        const auto options = rules::LegalMoves(hand, 0);
        EXPECT_TRUE(options.fold);
        EXPECT_EQ(options.check, c.check);
        EXPECT_EQ(options.call, c.call);
        EXPECT_EQ(options.raise, c.raise);
        EXPECT_EQ(options.allIn, c.allIn);
        EXPECT_FLOAT_EQ(options.toCall, c.toCall);
    }
    HandState hand = Hand(3);
    SetBets(hand, {0, 20, 20});
    hand.seats[0].balance = 500;
    const auto options = rules::LegalMoves(hand, 0);
    // Both limits are amounts on top of the call, as CheckMove and ApplyMove take them: from 500
    // chips, 20 go to the call and 480 remain to raise with.
    EXPECT_FLOAT_EQ(options.minRaise, 20);
    EXPECT_FLOAT_EQ(options.maxRaise, 480);
}

// ---- Turns and the end of a betting round ----

TEST(HandRulesTest, TheMarkerSeatFoldingMovesTheEndOfTheRoundToThePreviousSeat) {
    HandState hand = Hand(4);
    hand.turn = 3;
    hand.cycleOverIndex = 3;
    // Outcome skips folded seats when it looks for the next to act, so a marker left on seat 3
    // would not be reached again and the round would not end there.
    rules::ApplyMove(hand, 3, MoveType::FOLD, 0);
    EXPECT_EQ(hand.cycleOverIndex, 2);
    // Seats 0 and 1 act; after seat 1 the next to act is seat 2, the marker: the round is over.
    hand.turn = 0;
    EXPECT_FALSE(rules::Outcome(hand).roundOver);
    hand.turn = 1;
    EXPECT_TRUE(rules::Outcome(hand).roundOver);
    // A fold by a seat that does not hold the marker leaves it.
    hand.turn = 0;
    rules::ApplyMove(hand, 0, MoveType::FOLD, 0);
    EXPECT_EQ(hand.cycleOverIndex, 2);
}

TEST(HandRulesTest, AfterAMoveTheHandEndsRunsOutOrGoesOn) {
    struct Case {
        std::string name;
        std::vector<char> seats;  // 'p' plays, 'f' folded, 'a' all-in, '-' not in the hand
        int turn;
        // The round is over when the next seat to act is this one.
        int marker;
        // The last seat neither folded nor absent, or -1 while more than one remains.
        int survivor;
        // True when no further betting is possible and the remaining streets are simply dealt.
        bool runOut;
        bool roundOver;
        // Filled in even when the round is over or one seat survives; at a round's end it is the
        // marker seat itself.
        int next;
    };
    const std::vector<Case> cases{
        {"next seat acts", {'p', 'p', 'p'}, 0, 2, -1, false, false, 1},
        {"the round ends at the marker", {'p', 'p', 'p'}, 1, 2, -1, false, true, 2},
        {"folded and absent seats are skipped", {'p', 'f', '-', 'p', 'p'}, 0, 4, -1, false, false, 3},
        {"one seat left", {'f', 'p', 'f'}, 0, 2, 1, false, false, 1},
        {"all but one all-in at the round's end", {'a', 'p', 'a'}, 1, 2, -1, true, true, 2},
        {"all-in seats still get their turn in the round", {'a', 'p', 'p'}, 1, 0, -1, false, false, 2},
        {"the turn wraps", {'p', 'p', 'p'}, 2, 1, -1, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandState hand = Hand(static_cast<int>(c.seats.size()));
        for (std::size_t i = 0; i < c.seats.size(); ++i) {
            hand.seats[i].folded = c.seats[i] == 'f';
            hand.seats[i].allIn = c.seats[i] == 'a';
            // An absent seat is neither folded nor all-in here, so the active flag alone must keep
            // it out of the turn order.
            hand.seats[i].active = c.seats[i] != '-';
        }
        hand.turn = c.turn;
        hand.cycleOverIndex = c.marker;
        const auto after = rules::Outcome(hand);
        EXPECT_EQ(after.survivor, c.survivor);
        EXPECT_EQ(after.runOut, c.runOut);
        EXPECT_EQ(after.roundOver, c.roundOver);
        EXPECT_EQ(after.next, c.next);
    }
}

// The search starts after the given seat, wraps at the table's end and passes over seats that do
// not play. With seat 1 out, starting from 4 gives 0 and then 2.
TEST(HandRulesTest, TheBlindsMoveToTheNextSeatsThatPlay) {
    HandState hand = Hand(5);
    hand.seats[1].active = false;
    EXPECT_EQ(rules::NextBlindSeats(hand, 0), std::make_pair(2, 3));
    EXPECT_EQ(rules::NextBlindSeats(hand, 3), std::make_pair(4, 0));
    EXPECT_EQ(rules::NextBlindSeats(hand, 4), std::make_pair(0, 2));
}

// ---- Pots ----

TEST(HandRulesTest, AnAllInSeatIsEntitledToWhatItMatched) {
    // Pot 100 before the collection; bets A 50 (all-in), B 80, C 80, D 30 (folded).
    HandState hand = Hand(4);
    hand.pot = 100;
    SetBets(hand, {50, 80, 80, 30});
    hand.seats[0].allIn = true;
    hand.seats[3].folded = true;
    rules::CollectBets(hand);
    // The pot of 100, its own 50, 50 matched by each of B and C, and the folded 30: 280. The 30
    // each that B and C bet beyond 50 is out of its reach, so the pot of 340 holds 60 more than it
    // can win. CreateSidePots afterwards must leave this figure alone, not add the bets again.
    EXPECT_FLOAT_EQ(hand.seats[0].entitlement, 280);
    EXPECT_FLOAT_EQ(hand.pot, 340);
    rules::CreateSidePots(hand);
    EXPECT_FLOAT_EQ(hand.seats[0].entitlement, 100 + 50 + 50 + 50 + 30);
    // A later street does not raise what the earlier all-in may win.
    rules::NewBettingRound(hand);
    // Seat 0 is still all-in and bets nothing on this street, so none of the 400 collected here
    // may raise its entitlement.
    SetBets(hand, {0, 200, 200, 0});
    rules::CollectBets(hand);
    EXPECT_FLOAT_EQ(hand.seats[0].entitlement, 280);
}

struct SettleCase {
    std::string name;
    float pot;
    // Seats by strength, best first; seats in the same inner list are tied. A seat that appears in
    // no list is marked folded.
    std::vector<std::vector<int>> ranks;
    // The most a seat may win, with 0 meaning no cap: in the last row seat 1 has 0 and still takes
    // 200.
    std::vector<float> entitlement;
    // What each seat put in over the whole hand. Where these are not zero they add up to the pot.
    std::vector<float> contributed;
    std::vector<float> won;
    std::vector<float> returned;
};

// The pots are the layers the contributions make: the best rank among the unfolded seats that
// reached a layer takes it, and what only one seat put in goes back to it.
TEST(HandRulesTest, TheShowdownPaysEachPotToTheBestHandThatPutIntoIt) {
    // Take the lower all-in row, with 900, 400 and 450 put in. The layer up to 400 holds 3 x 400 =
    // 1200, the next up to 450 holds 2 x 50 = 100, and seat 2 has the best hand in both: 1300. The
    // last 450 came from seat 0 alone and goes back to it. In the tie row the first layer, 3 x 300
    // = 900, is halved, and the next, 2 x 700 = 1400, goes to seat 1 because seat 2 folded: 450 +
    // 1400 = 1850.
    const std::vector<SettleCase> cases{
        {"two tied", 300, {{0, 1}}, {0, 0}, {150, 150}, {150, 150}, {0, 0}},
        {"a short all-in wins the main pot, the next hand the side pot", 500, {{0}, {1}, {2}}, {300, 0, 0},
         {100, 200, 200}, {300, 200, 0}, {0, 0, 0}},
        // A lower all-in takes nothing of a pot it had no part in: its pot went to a better hand,
        // and the covering seat's bet that nobody matched goes back to it.
        {"a lower all-in does not take the covering seat's unmatched bet", 1750, {{2}, {1}, {0}}, {0, 1200, 1300},
         {900, 400, 450}, {0, 0, 1300}, {450, 0, 0}},
        // An all-in seat tied with the seat that covered it halves only the pot it was in.
        {"a tie of an all-in seat and the seat covering it", 2300, {{0, 1}}, {900, 0, 0}, {300, 1000, 1000},
         {450, 1850, 0}, {0, 0, 0}},
        {"a folded seat's chips stay in the pots it put into", 350, {{0}, {2}}, {250, 0, 0}, {100, 50, 200},
         {250, 0, 0}, {0, 0, 100}},
        // A copy of the table that arrived during the hand has no contributions: it pays by the
        // entitlements, and the pot still ends in seats.
        {"without contributions, by the entitlements", 300, {{0}, {1}}, {100, 0}, {0, 0}, {100, 200}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandState hand = Hand(static_cast<int>(c.entitlement.size()));
        hand.pot = c.pot;
        for (std::size_t i = 0; i < c.entitlement.size(); ++i) {
            hand.seats[i].entitlement = c.entitlement[i];
            hand.seats[i].contributed = c.contributed[i];
        }
        for (std::size_t i = 0; i < c.entitlement.size(); ++i) {
            bool ranked = false;
            for (const auto& rank : c.ranks) ranked = ranked || std::count(rank.begin(), rank.end(), static_cast<int>(i));
            hand.seats[i].folded = !ranked;
        }
        const auto settlement = rules::SettleShowdown(hand, c.ranks);
        // Sums per seat, because one seat may win several layers and be listed more than once.
        std::vector<float> won(c.won.size(), 0), returned(c.won.size(), 0);
        float pot = c.pot;
        for (const auto& rank : settlement.ranks) {
            for (const auto& t : rank) {
                won[static_cast<std::size_t>(t.seat)] += t.amount;
                pot -= t.amount;
            }
        }
        for (const auto& t : settlement.returned) {
            returned[static_cast<std::size_t>(t.seat)] += t.amount;
            pot -= t.amount;
        }
        for (std::size_t i = 0; i < won.size(); ++i) {
            EXPECT_FLOAT_EQ(won[i], c.won[i]) << "seat " << i;
            EXPECT_FLOAT_EQ(returned[i], c.returned[i]) << "seat " << i;
        }
        // An exact comparison on purpose: a rounding remainder, however small, would be chips that
        // belong to no seat.
        EXPECT_EQ(pot, 0.0f) << "the pot is emptied into seats";
    }
}

TEST(HandRulesTest, WithoutContributionsWhatNoRankTakesStillGoesToASeat) {
    // Both winners capped by their entitlements and nothing known of who put in what: the rest
    // goes to the best hand rather than to nobody.
    HandState hand = Hand(3);
    hand.pot = 300;
    hand.seats[0].entitlement = 100;
    hand.seats[1].entitlement = 50;
    // The caps allow 100 and 50 of the 300, and the 150 left over is handed to seat 0, the best
    // rank, as a return instead of as winnings.
    const auto settlement = rules::SettleShowdown(hand, {{0}, {1}});
    ASSERT_EQ(settlement.returned.size(), 1u);
    EXPECT_EQ(settlement.returned[0].seat, 0);
    EXPECT_FLOAT_EQ(settlement.returned[0].amount, 150);
}

TEST(HandRulesTest, AReturnEmptiesThePotExactlyEvenWhenItsSharesDoNotDivideEvenly) {
    HandState hand = Hand(4);
    for (auto& seat : hand.seats) seat.contributed = 100;
    float pot = 10;
    // The last argument names the seat that takes the pot when no contributions are recorded; here
    // each seat has one, so each gets a share.
    const auto returned = rules::ReturnUnmatched(hand, pot, 0);
    ASSERT_EQ(returned.size(), 4u);
    for (const auto& t : returned) pot -= t.amount;
    // The shares are subtracted one by one in the order returned and must reach zero exactly, so a
    // rounding difference has to be absorbed within the shares.
    EXPECT_EQ(pot, 0.0f);
    // Without any contribution on record the fallback seat takes it.
    HandState unknown = Hand(2);
    const auto fallback = rules::ReturnUnmatched(unknown, 7, 1);
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].seat, 1);
    EXPECT_FLOAT_EQ(fallback[0].amount, 7);
}

TEST(HandRulesTest, ASurvivorTakesTheWholePotUncapped) {
    HandState hand = Hand(3);
    hand.pot = 450;
    // A cap that would hold at a showdown. With nobody left to contest the pot it is ignored;
    // applying it would strand 350 of the 450.
    hand.seats[2].entitlement = 100;
    const auto settlement = rules::SettleSurvivor(hand, 2);
    ASSERT_EQ(settlement.ranks.size(), 1u);
    ASSERT_EQ(settlement.ranks[0].size(), 1u);
    EXPECT_FLOAT_EQ(settlement.ranks[0][0].amount, 450);
    EXPECT_TRUE(settlement.returned.empty());
}

}  // namespace
