// The hand-history text of plain hand records, and the reader that judges such texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/Card.h"
#include "cards/DeckCommitment.h"
#include "cards/HandEvaluator.h"
#include "table/HandHistory.h"
#include "table/HandHistoryCheck.h"

namespace {

using namespace std::chrono_literals;
using table::ActionType;
using table::BlindType;
using table::HandAction;
using table::HandGame;
using table::HandRecord;
using table::Street;

// Midnight UTC, since sys_days counts whole days of the system clock. The records add their hour
// to it, so 14h + 5min comes out as the "14:05:00 UTC" that the expected texts spell out.
constexpr auto CHRISTMAS_EVE = std::chrono::sys_days{std::chrono::year{2026} / 12 / 24};

// Fills in what the records share: blinds of 10/20, a table of five and a start at 14:05. A record
// that differs overwrites the field afterwards. Seats and button count from zero here while the
// text counts from one, so button 0 reads "Seat #1 is the button".
HandRecord Table(long long number, std::vector<table::HandSeat> seats, int button) {
    HandRecord hand;
    hand.handNumber = number;
    hand.smallBlind = 10;
    hand.bigBlind = 20;
    hand.startTime = CHRISTMAS_EVE + 14h + 5min;
    hand.tableName = "T1";
    hand.maxSeats = 5;
    hand.buttonSeat = button;
    hand.seats = std::move(seats);
    return hand;
}

// The street's enumerator value is the index into the record's actions, and each action goes to
// the end of its street. Calls for one street must therefore be made in the order the players
// acted.
void Act(HandRecord& hand, Street street, HandAction action) {
    hand.actions[static_cast<std::size_t>(street)].push_back(action);
}

HandAction Fold(int seat) {
    return {seat, ActionType::FOLD};
}
HandAction Check(int seat) {
    return {seat, ActionType::CHECK};
}
// The amount is what the seat adds, not what it has in for the street: with the small blind of 10
// posted, matching a bet of 300 is Call(1, 290). The flag has to be given by hand when the call
// takes the last chip, because nothing here compares it with the stack.
HandAction Call(int seat, double amount, bool allIn = false) {
    return {seat, ActionType::CALL, amount, 0, allIn};
}
HandAction Bet(int seat, double amount, bool allIn = false) {
    return {seat, ActionType::BET, amount, 0, allIn};
}
// "by" is the step over the standing bet and "to" the seat's new total for the street. Neither
// need be what the seat pays now: a small blind of 10 that raises by 60 to 80 over a big blind of
// 20 adds 70.
HandAction Raise(int seat, double by, double to, bool allIn = false) {
    return {seat, ActionType::RAISE, by, to, allIn};
}

// The seats are given in acting order and must leave out whoever has folded or is all-in, since
// this helper looks at no earlier action.
void CheckAround(HandRecord& hand, Street street, const std::vector<int>& seats) {
    for (int seat : seats) Act(hand, street, Check(seat));
}

// Everyone folds to the big blind, whose unmatched half of the blind comes back.
HandRecord Walk() {
    // Index 2 is left empty, so Cat at index 3 shows that seat numbers follow the index and not
    // the place in the list: Cat is "Seat 4", not "Seat 3".
    HandRecord hand = Table(1001, {{0, "Ann", 2000}, {1, "Bob", 2000}, {3, "Cat", 1500}}, 0);
    hand.posts = {{1, BlindType::SMALL, 10}, {3, BlindType::BIG, 20}};
    hand.dealt = {{0, {"Ah", "Kd"}}};
    Act(hand, Street::PREFLOP, Fold(0));
    Act(hand, Street::PREFLOP, Fold(1));
    // Cat's 20 is matched only up to Bob's 10, so 10 goes back. What stays is 10 from each of
    // them, the 20 collected below.
    hand.returned = {{3, 10, Street::PREFLOP}};
    hand.collected = {{3, 20}};
    return hand;
}

// Ann is all-in before the flop; Bob and Cat play a side pot to the river. Ann's queens take the
// main pot, Bob's jacks the side pot.
HandRecord SidePotShowdown() {
    HandRecord hand = Table(1002, {{0, "Ann", 300}, {1, "Bob", 1000}, {2, "Cat", 1000}}, 0);
    hand.startTime = CHRISTMAS_EVE + 14h + 10min;
    hand.posts = {{1, BlindType::SMALL, 10}, {2, BlindType::BIG, 20}};
    hand.dealt = {{0, {"Qs", "Qh"}}};
    // The big blind of 20 is the bet being raised, so 280 more makes 300, which is Ann's whole
    // stack and hence all-in.
    Act(hand, Street::PREFLOP, Raise(0, 280, 300, true));
    // Both blinds count towards the 300: Bob adds 290 to his 10, and Cat adds 280 to its 20.
    Act(hand, Street::PREFLOP, Call(1, 290));
    Act(hand, Street::PREFLOP, Call(2, 280));
    Act(hand, Street::FLOP, Bet(1, 200));
    Act(hand, Street::FLOP, Call(2, 200));
    CheckAround(hand, Street::TURN, {1, 2});
    // Bob started with 1000 and has put in 300 and 200, so this 500 is his last chip and needs the
    // all-in flag. The same sum holds for Cat's call.
    Act(hand, Street::RIVER, Bet(1, 500, true));
    Act(hand, Street::RIVER, Call(2, 500, true));
    hand.board = {"2c", "7d", "Jh", "5s", "3h"};
    // The showdown lines come out in this order, with Ann last, whereas the summary lists the same
    // players by seat.
    hand.shown = {{1, {"Jd", "Tc"}, "a pair of Jacks"},
                  {2, {"9d", "8d"}, "high card Jack"},
                  {0, {"Qs", "Qh"}, "a pair of Queens"}};
    // The main pot is 3 x 300 = 900. The side pot holds what Bob and Cat put in beyond that, 2 x
    // (200 + 500) = 1400, and together they make the total of 2300.
    hand.collected = {{0, 900}, {1, 1400}};
    return hand;
}

// As the side pot above, but Cat calls Bob's river bet all-in for less, and the 100 of Bob's
// bet that nobody matched goes to Cat with the side pot instead of back to Bob.
HandRecord UnmatchedChipsToAnother() {
    HandRecord hand = SidePotShowdown();
    // 900 is exactly 300 + 200 + 400, so the shorter call below is still a proper all-in.
    hand.seats[2].chips = 900;
    // Replaces Cat's call, which has to stay the last river action of the hand this one is built
    // from.
    hand.actions[static_cast<std::size_t>(Street::RIVER)].back() = Call(2, 400, true);
    hand.shown = {{1, {"Jd", "Tc"}, "a pair of Jacks"},
                  {2, {"9d", "9h"}, "a pair of Nines"},
                  {0, {"Qs", "Qh"}, "a pair of Queens"}};
    // The side pot is 2 x (200 + 400) = 1200, and Bob's unmatched 100 makes it 1300. 900 + 1300 is
    // also the 2200 that was put in, so a check of the totals alone finds nothing amiss.
    hand.collected = {{0, 900}, {2, 1300}};
    return hand;
}

// The side pot as a peer that was not shown Cat's losing hand writes it: Cat mucks.
HandRecord ShowdownWithAHandNotShown() {
    HandRecord hand = SidePotShowdown();
    hand.shown[1] = {2, {}, ""};
    return hand;
}

// Heads-up, the button's raise is not called.
HandRecord UncalledRaise() {
    HandRecord hand = Table(1003, {{0, "Ann", 1000}, {1, "Bob", 1000}}, 0);
    // With two players the button itself posts the small blind, so Ann's summary line carries both
    // marks, "(button) (small blind)".
    hand.posts = {{0, BlindType::SMALL, 10}, {1, BlindType::BIG, 20}};
    hand.dealt = {{1, {"7c", "2d"}}};
    Act(hand, Street::PREFLOP, Raise(0, 60, 80));
    Act(hand, Street::PREFLOP, Fold(1));
    // Ann has 80 in against Bob's 20, so 60 was never matched and comes back. The pot is the 20
    // that each of them leaves in.
    hand.returned = {{0, 60, Street::PREFLOP}};
    hand.collected = {{0, 40}};
    return hand;
}

// Omaha, checked down to a showdown of four-card hands; the master's view deals every seat.
HandRecord OmahaCheckedDown() {
    HandRecord hand = Table(1004, {{0, "Ann", 5000}, {1, "Bob", 5000}, {2, "Cat", 5000}}, 0);
    hand.game = HandGame::OMAHA;
    hand.smallBlind = 50;
    hand.bigBlind = 100;
    hand.maxSeats = 9;
    hand.posts = {{1, BlindType::SMALL, 50}, {2, BlindType::BIG, 100}};
    // One entry for each seat dealt, and each gives its own "Dealt to" line; the other records
    // hold the cards of a single seat.
    hand.dealt = {{0, {"Ah", "Ad", "Kc", "Qc"}}, {1, {"2s", "3s", "4d", "5d"}}, {2, {"Th", "Tc", "9h", "8h"}}};
    // Ann pays 100, Bob adds 50 to his small blind and Cat's big blind already stands, which gives
    // the pot of 300 collected at the end.
    Act(hand, Street::PREFLOP, Call(0, 100));
    Act(hand, Street::PREFLOP, Call(1, 50));
    Act(hand, Street::PREFLOP, Check(2));
    // After the flop the seat to the left of the button acts first and the button last, hence 1,
    // 2, 0.
    for (Street street : {Street::FLOP, Street::TURN, Street::RIVER}) CheckAround(hand, street, {1, 2, 0});
    hand.board = {"As", "7c", "2d", "Js", "6h"};
    // An Omaha hand uses exactly two of the player's own cards. Bob's 3-4-5 with the board's 6-7,
    // and Cat's 8-9-T with its 7 and J, would each need three, so both hold only a pair.
    hand.shown = {{1, {"2s", "3s", "4d", "5d"}, "a pair of Deuces"},
                  {2, {"Th", "Tc", "9h", "8h"}, "a pair of Tens"},
                  {0, {"Ah", "Ad", "Kc", "Qc"}, "three of a kind, Aces"}};
    hand.collected = {{0, 300}};
    return hand;
}

// Blinds of half a chip and one chip; the pot of 13.41 is split, the odd cent to the first seat.
HandRecord FractionalSplit() {
    HandRecord hand = Table(1005, {{0, "Ann", 50}, {1, "Bob", 50}, {2, "Cat", 50}}, 0);
    hand.smallBlind = 0.5;
    hand.bigBlind = 1;
    hand.posts = {{1, BlindType::SMALL, 0.5}, {2, BlindType::BIG, 1}};
    hand.dealt = {{0, {"Ac", "Kc"}}};
    // Each player ends up with 2.25 in before the flop: Ann raises the blind of 1 by 1.25, Bob
    // adds 1.75 to his 0.5 and Cat adds 1.25 to its 1.
    Act(hand, Street::PREFLOP, Raise(0, 1.25, 2.25));
    Act(hand, Street::PREFLOP, Call(1, 1.75));
    Act(hand, Street::PREFLOP, Call(2, 1.25));
    Act(hand, Street::FLOP, Check(1));
    Act(hand, Street::FLOP, Bet(2, 3.33));
    Act(hand, Street::FLOP, Call(0, 3.33));
    // Bob checked first and folds only after the bet and the call, so his summary reads "folded on
    // the Flop" and he is left out of the later streets.
    Act(hand, Street::FLOP, Fold(1));
    CheckAround(hand, Street::TURN, {2, 0});
    CheckAround(hand, Street::RIVER, {2, 0});
    hand.board = {"Ah", "Kh", "7s", "7d", "2c"};
    hand.shown = {{2, {"Ad", "Kd"}, "two pair, Aces and Kings"}, {0, {"Ac", "Kc"}, "two pair, Aces and Kings"}};
    // 3 x 2.25 + 2 x 3.33 = 13.41, and half of that is 6.705, so the shares are 6.71 and 6.70. The
    // second one prints as 6.7, without a trailing zero.
    hand.collected = {{0, 6.71}, {2, 6.7}};
    return hand;
}

// Compares the whole text, so spacing and line order count too. A hand that ends before the flop
// has no street, showdown or board lines. Ann, who put nothing in, gets "(didn't bet)", while Bob,
// who folded after posting a blind, does not.
TEST(HandHistoryText, AWalkReadsAsThePokerStarsLayout) {
    EXPECT_EQ(table::FormatHandHistory(Walk()),
              "PokerStars Hand #1001:  Hold'em No Limit (10/20) - 2026/12/24 14:05:00 UTC\n"
              "Table 'T1' 5-max Seat #1 is the button\n"
              "Seat 1: Ann (2000 in chips)\n"
              "Seat 2: Bob (2000 in chips)\n"
              "Seat 4: Cat (1500 in chips)\n"
              "Bob: posts small blind 10\n"
              "Cat: posts big blind 20\n"
              "*** HOLE CARDS ***\n"
              "Dealt to Ann [Ah Kd]\n"
              "Ann: folds\n"
              "Bob: folds\n"
              "Uncalled bet (10) returned to Cat\n"
              "Cat collected 20 from pot\n"
              "*** SUMMARY ***\n"
              "Total pot 20 | Rake 0\n"
              "Seat 1: Ann (button) folded before Flop (didn't bet)\n"
              "Seat 2: Bob (small blind) folded before Flop\n"
              "Seat 4: Cat (big blind) collected (20)\n");
}

// Covers what the walk lacks: the turn and river lines repeat the earlier cards in one bracket and
// put the new card in a second, the all-in suffix follows the amount, and each summary line joins
// the cards shown, the result and the description of the hand.
TEST(HandHistoryText, AShowdownWithASidePotReadsAsThePokerStarsLayout) {
    EXPECT_EQ(table::FormatHandHistory(SidePotShowdown()),
              "PokerStars Hand #1002:  Hold'em No Limit (10/20) - 2026/12/24 14:10:00 UTC\n"
              "Table 'T1' 5-max Seat #1 is the button\n"
              "Seat 1: Ann (300 in chips)\n"
              "Seat 2: Bob (1000 in chips)\n"
              "Seat 3: Cat (1000 in chips)\n"
              "Bob: posts small blind 10\n"
              "Cat: posts big blind 20\n"
              "*** HOLE CARDS ***\n"
              "Dealt to Ann [Qs Qh]\n"
              "Ann: raises 280 to 300 and is all-in\n"
              "Bob: calls 290\n"
              "Cat: calls 280\n"
              "*** FLOP *** [2c 7d Jh]\n"
              "Bob: bets 200\n"
              "Cat: calls 200\n"
              "*** TURN *** [2c 7d Jh] [5s]\n"
              "Bob: checks\n"
              "Cat: checks\n"
              "*** RIVER *** [2c 7d Jh 5s] [3h]\n"
              "Bob: bets 500 and is all-in\n"
              "Cat: calls 500 and is all-in\n"
              "*** SHOW DOWN ***\n"
              "Bob: shows [Jd Tc] (a pair of Jacks)\n"
              "Cat: shows [9d 8d] (high card Jack)\n"
              "Ann: shows [Qs Qh] (a pair of Queens)\n"
              "Ann collected 900 from pot\n"
              "Bob collected 1400 from pot\n"
              "*** SUMMARY ***\n"
              "Total pot 2300 | Rake 0\n"
              "Board [2c 7d Jh 5s 3h]\n"
              "Seat 1: Ann (button) showed [Qs Qh] and won (900) with a pair of Queens\n"
              "Seat 2: Bob (small blind) showed [Jd Tc] and won (1400) with a pair of Jacks\n"
              "Seat 3: Cat (big blind) showed [9d 8d] and lost with high card Jack\n");
}

struct RecordCase {
    const char* name;
    HandRecord hand;
    // Lines the text must hold, besides being accepted by the reader.
    std::vector<std::string> lines;
};

TEST(HandHistoryText, EveryKindOfHandIsAcceptedByTheReader) {
    const std::vector<RecordCase> cases = {
        {"walk", Walk(), {"Seat 4: Cat (big blind) collected (20)"}},
        {"side pot", SidePotShowdown(), {"Total pot 2300 | Rake 0"}},
        {"a hand not shown",
         ShowdownWithAHandNotShown(),
         {"Cat: mucks hand", "Seat 3: Cat (big blind) mucked",
          "Seat 2: Bob (small blind) showed [Jd Tc] and won (1400) with a pair of Jacks"}},
        {"uncalled raise",
         UncalledRaise(),
         {"Ann: raises 60 to 80", "Uncalled bet (60) returned to Ann", "Ann collected 40 from pot",
          "Total pot 40 | Rake 0", "Seat 1: Ann (button) (small blind) collected (40)"}},
        {"omaha",
         OmahaCheckedDown(),
         {"PokerStars Hand #1004:  Omaha No Limit (50/100) - 2026/12/24 14:05:00 UTC",
          "Table 'T1' 9-max Seat #1 is the button", "Dealt to Bob [2s 3s 4d 5d]",
          "Seat 1: Ann (button) showed [Ah Ad Kc Qc] and won (300) with three of a kind, Aces"}},
        {"fractions",
         FractionalSplit(),
         {"PokerStars Hand #1005:  Hold'em No Limit (0.5/1) - 2026/12/24 14:05:00 UTC", "Bob: posts small blind 0.5",
          "Ann: raises 1.25 to 2.25", "Cat: bets 3.33", "Ann collected 6.71 from pot", "Cat collected 6.7 from pot",
          "Total pot 13.41 | Rake 0", "Seat 2: Bob (small blind) folded on the Flop"}},
    };
    for (const RecordCase& c : cases) {
        const std::string text = table::FormatHandHistory(c.hand);
        const table::HandHistoryCheck check = table::CheckHandHistories(text);
        EXPECT_EQ(check.hands, 1) << c.name;
        for (const std::string& problem : check.problems) ADD_FAILURE() << c.name << ": " << problem << "\n" << text;
        for (const std::string& line : c.lines) {
            EXPECT_NE(text.find(line + "\n"), std::string::npos) << c.name << " lacks \"" << line << "\"\n" << text;
        }
    }
}

// Amounts are rounded to the cent and lose trailing zeros, so 2.999 gives "3" and 12.5 stays
// "12.5". The float 0.1f is slightly more than 0.1 once widened to double and must still print as
// "0.1"; large amounts get neither an exponent nor separators.
TEST(HandHistoryText, AmountsPrintAsPlainNumbersToTheCent) {
    const std::vector<std::pair<double, std::string>> cases = {
        {20, "20"},     {0, "0"},
        {12.5, "12.5"}, {0.05, "0.05"},
        {0.1f, "0.1"},  {1234567.891, "1234567.89"},
        {2.999, "3"},   {100000000, "100000000"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(table::FormatChipAmount(amount), text) << amount;
}

// One case for each kind of hand, with the ace low in the straight from Ace to Five. In the full
// house the three kings are named before the pair, although the sevens come first in the input.
TEST(HandHistoryText, HandsAreDescribedByWhatMakesThem) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"2c", "5d", "9h", "Js", "Ac"}, "high card Ace"},
        {{"2c", "5d", "Kh", "Ks", "Ac"}, "a pair of Kings"},
        {{"7c", "7d", "Kh", "Ks", "2c"}, "two pair, Kings and Sevens"},
        {{"Qc", "Qd", "Qh", "3s", "2c"}, "three of a kind, Queens"},
        {{"9c", "Td", "Jh", "Qs", "Kc"}, "a straight, Nine to King"},
        {{"Ac", "2d", "3h", "4s", "5c"}, "a straight, Ace to Five"},
        {{"2h", "7h", "9h", "Jh", "Ah"}, "a flush, Ace high"},
        {{"7c", "7d", "Kh", "Ks", "Kc"}, "a full house, Kings full of Sevens"},
        {{"6c", "6d", "6h", "6s", "Ac"}, "four of a kind, Sixes"},
        {{"5d", "6d", "7d", "8d", "9d"}, "a straight flush, Five to Nine"},
        {{"Ts", "Js", "Qs", "Ks", "As"}, "a Royal Flush"},
    };
    for (const auto& [texts, description] : cases) {
        // Holds the cards that the pointers below refer to. It must be filled completely before an
        // address is taken, because a later push_back could move the cards and leave the pointers
        // dangling.
        std::vector<cards::Card> five;
        // The parse result is used unchecked, so the texts in the table must be valid cards.
        for (const std::string& text : texts) five.push_back(cards::Card::FromIndex(*cards::ParseCardIndex(text)));
        std::vector<cards::Card*> sorted;
        for (cards::Card& card : five) sorted.push_back(&card);
        // Sorts the pointers and not the cards, and comes before the weighing so that the
        // evaluator gets the hand in rank order whatever order the case lists.
        cards::HandEvaluator::StableSortByRank(sorted);
        cards::Hand hand;
        cards::HandEvaluator::GetCardWeight(hand, sorted);
        EXPECT_EQ(table::DescribeHand(hand), description);
    }
    EXPECT_EQ(table::DescribeHand(cards::Hand{}), "") << "a hand not evaluated has no description";
}

// ---- The reader ----

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "the case's text has no \"" << from << "\"";
    // EXPECT_NE lets the test run on, and replace would throw if it were given npos as a position.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Each hand's text already ends its last line, so the two added newlines make two blank lines.
// They also follow the last hand, where they must not count as the start of a fourth.
TEST(HandHistoryReader, ReadsAFileOfHandsSeparatedByBlankLines) {
    const std::string file = table::FormatHandHistory(Walk()) + "\n\n" + table::FormatHandHistory(SidePotShowdown()) +
                             "\n\n" + table::FormatHandHistory(OmahaCheckedDown()) + "\n\n";
    const table::HandHistoryCheck check = table::CheckHandHistories(file);
    EXPECT_EQ(check.hands, 3);
    // The message is evaluated only when the expectation fails, which is when the list has a first
    // element to show.
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
}

struct BrokenCase {
    const char* what;
    std::string text;
    // Said by one of the problems found.
    std::string problem;
};

TEST(HandHistoryReader, RejectsTextsThatAReaderCouldNotTakeOrWhoseAmountsDoNotAddUp) {
    const std::string sidePot = table::FormatHandHistory(SidePotShowdown());
    const std::string uncalled = table::FormatHandHistory(UncalledRaise());
    const std::string walk = table::FormatHandHistory(Walk());
    const std::vector<BrokenCase> cases = {
        {"a pot that is not what was put in", Replaced(sidePot, "Total pot 2300", "Total pot 2200"),
         "total pot is 2200"},
        {"chips that vanish at the collection", Replaced(sidePot, "Bob collected 1400", "Bob collected 1300"),
         "2200 is collected and 0 raked from a pot of 2300"},
        {"a won amount the summary does not repeat", Replaced(sidePot, "won (1400)", "won (1300)"), "Bob's summary"},
        {"an unknown line", Replaced(sidePot, "*** FLOP ***", "Ann said good luck\n*** FLOP ***"),
         "not a line of the layout: Ann said good luck"},
        {"an unknown action", Replaced(sidePot, "Bob: checks", "Bob: waits"), "not an action of the layout: waits"},
        {"a seat beyond the table", Replaced(sidePot, "Seat 3: Cat (1000", "Seat 6: Cat (1000"),
         "seat 6 is not a seat of the table"},
        {"a button beyond the table", Replaced(sidePot, "Seat #1 is", "Seat #9 is"), "button seat"},
        {"a player nobody seated", Replaced(sidePot, "Cat: calls 280", "Dan: calls 280"), "Dan: calls 280"},
        {"a call of more than was owed", Replaced(sidePot, "Cat: calls 280", "Cat: calls 300"),
         "Cat calls 300 where 280 was owed"},
        {"a check facing a bet", Replaced(sidePot, "Cat: calls 200", "Cat: checks"), "Cat checks facing a bet of 200"},
        {"a raise that does not add up", Replaced(sidePot, "raises 280 to 300", "raises 200 to 300"),
         "over a bet of 20"},
        {"a bet where a raise was due", Replaced(sidePot, "Ann: raises 280 to 300", "Ann: bets 300"),
         "Ann bets while a bet of 20 stands"},
        {"the last chip without all-in", Replaced(sidePot, "Bob: bets 500 and is all-in", "Bob: bets 500"),
         "Bob puts in the last chip without going all-in"},
        {"more than the seat has", Replaced(sidePot, "Seat 1: Ann (300 in chips)", "Seat 1: Ann (250 in chips)"),
         "Ann puts in 300 with only 250 behind"},
        {"an action after all-in", Replaced(sidePot, "Bob: bets 200", "Ann: folds\nBob: bets 200"),
         "Ann acts after going all-in"},
        {"a blind of the wrong size", Replaced(sidePot, "posts small blind 10", "posts small blind 15"),
         "Bob posts 15 for a blind of 10"},
        {"a card dealt twice", Replaced(sidePot, "] [3h]", "] [Qh]"), "the card [Qh] appears twice"},
        {"streets out of order", Replaced(sidePot, "*** FLOP *** [2c 7d Jh]\n", ""), "the turn follows the preflop"},
        {"a seat winning more than the pots it is in",
         Replaced(Replaced(sidePot, "Ann collected 900", "Ann collected 1400"), "Bob collected 1400",
                  "Bob collected 900"),
         "Ann collects 1400, more than the 900 of the pots it is in"},
        {"chips nobody matched given to another", table::FormatHandHistory(UnmatchedChipsToAnother()),
         "100 of Bob's chips that nobody matched are neither returned nor collected by it"},
        {"a returned bet larger than the unmatched one", Replaced(uncalled, "Uncalled bet (60)", "Uncalled bet (70)"),
         "whose unmatched bet is 60"},
        {"the muck of another player than the one not shown",
         Replaced(table::FormatHandHistory(ShowdownWithAHandNotShown()), "Cat: mucks hand", "Ann: mucks hand"),
         "Cat is in the showdown but shows no hand"},
        {"a hand both mucked and shown",
         Replaced(table::FormatHandHistory(ShowdownWithAHandNotShown()), "Cat: mucks hand",
                  "Cat: mucks hand\nCat: shows [9d 8d] (high card Jack)"),
         "Cat shows twice"},
        {"no summary", walk.substr(0, walk.find("*** SUMMARY ***")), "before its summary is complete"},
        {"no header", walk.substr(walk.find('\n') + 1), "does not begin with a header line"},
        {"a folded player collecting", Replaced(walk, "Cat collected 20", "Bob collected 20"),
         "Bob collects after folding"},
        {"two players left and no showdown", Replaced(walk, "Bob: folds\n", ""), "2 players in it and no showdown"},
        {"carriage returns", Replaced(walk, "\n", "\r\n"), "carriage return"},
        {"a broken UTF-8 name", Replaced(walk, "Ann", "A\xC3n"), "not UTF-8"},
        {"a summary seat out of order",
         Replaced(walk, "Seat 2: Bob (small blind) folded before Flop\n", "") +
             "Seat 2: Bob (small blind) folded before Flop\n",
         "the summary does not go on with seat 2"},
    };
    for (const BrokenCase& c : cases) {
        const table::HandHistoryCheck check = table::CheckHandHistories(c.text);
        bool found = false;
        for (const std::string& problem : check.problems) found = found || problem.find(c.problem) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": no problem says \"" << c.problem << "\"; found "
                           << ::testing::PrintToString(check.problems);
    }
}

// A deck whose dealing order gives the side-pot hand's cards: the seats' hole cards from places
// seat * 2 on, the board from place 18 on; the other cards anywhere.
cards::Deck SidePotDeck() {
    const std::vector<std::pair<int, const char*>> placed = {{0, "Qs"},  {1, "Qh"},  {2, "Jd"},  {3, "Tc"},
                                                             {4, "9d"},  {5, "8d"},  {18, "2c"}, {19, "7d"},
                                                             {20, "Jh"}, {21, "5s"}, {22, "3h"}};
    cards::Deck deck{};
    deck.fill(cards::NO_CARD);
    std::vector<bool> used(cards::DECK_SIZE, false);
    for (const auto& [place, text] : placed) {
        const int card = *cards::ParseCardIndex(text);
        deck[static_cast<std::size_t>(place)] = card;
        used[static_cast<std::size_t>(card)] = true;
    }
    int next = 0;
    for (std::int32_t& slot : deck) {
        if (slot != cards::NO_CARD) continue;
        while (used[static_cast<std::size_t>(next)]) ++next;
        slot = next++;
    }
    return deck;
}

HandRecord WithDeck(HandRecord hand, const cards::Deck& deck, const std::string& commitment, std::string verdict) {
    hand.deckCommitment = commitment;
    for (const std::int32_t card : deck) hand.deckRevealed.push_back(cards::CardText(cards::Card::FromIndex(card)));
    hand.deckSalt = cards::SaltText(cards::DeckSalt{});
    hand.deckVerdict = std::move(verdict);
    return hand;
}

// The deck lines follow the summary. A hand that says its deck is verified must show a deck that
// hashes to the commitment and holds every card shown where the dealing order takes it from; a
// hand that says otherwise is taken at its word.
TEST(HandHistoryReader, ChecksTheDeckOfAVerifiedHand) {
    const cards::Deck deck = SidePotDeck();
    const std::string commitment = cards::DeckCommitment(deck, cards::DeckSalt{});
    cards::Deck swapped = deck;
    std::swap(swapped[2], swapped[30]);
    const std::string swappedCommitment = cards::DeckCommitment(swapped, cards::DeckSalt{});
    struct Case {
        const char* what;
        HandRecord hand;
        // A part of the one problem expected; empty for none.
        std::string problem;
    };
    HandRecord noVerdict = WithDeck(SidePotShowdown(), deck, commitment, "");
    const Case cases[] = {
        {"a verified deck", WithDeck(SidePotShowdown(), deck, commitment, "Deck verified"), ""},
        {"another deck than committed", WithDeck(SidePotShowdown(), swapped, commitment, "Deck verified"),
         "does not hash to its commitment"},
        {"a card out of its place", WithDeck(SidePotShowdown(), swapped, swappedCommitment, "Deck verified"),
         "Bob's cards are not where it puts them"},
        {"a failure said as such",
         WithDeck(SidePotShowdown(), swapped, commitment, "Deck not verified: the deck does not hash"), ""},
        {"no verdict", noVerdict, "the deck has no verdict"},
    };
    for (const Case& c : cases) {
        const std::string text = table::FormatHandHistory(c.hand);
        EXPECT_NE(text.find("\nDeck commitment " + c.hand.deckCommitment + "\n"), std::string::npos) << c.what;
        const table::HandHistoryCheck check = table::CheckHandHistories(text);
        EXPECT_EQ(check.hands, 1) << c.what;
        if (c.problem.empty()) {
            EXPECT_TRUE(check.problems.empty()) << c.what << ": " << ::testing::PrintToString(check.problems);
            continue;
        }
        ASSERT_EQ(check.problems.size(), 1u) << c.what << ": " << ::testing::PrintToString(check.problems);
        EXPECT_NE(check.problems[0].find(c.problem), std::string::npos) << c.what << ": " << check.problems[0];
    }
    // A deck line out of order, or one the layout does not have.
    const std::string verified =
        table::FormatHandHistory(WithDeck(SidePotShowdown(), deck, commitment, "Deck verified"));
    const std::string reordered = verified + "Deck commitment " + commitment + "\n";
    EXPECT_FALSE(table::CheckHandHistories(reordered).problems.empty());
    const std::string unknown = verified + "Deck shuffled twice\n";
    EXPECT_FALSE(table::CheckHandHistories(unknown).problems.empty());
}

}  // namespace
