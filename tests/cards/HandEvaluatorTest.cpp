/*
 * Checks hand evaluation from the bottom up: classifying five cards, comparing two hands, the
 * order in which five-card choices are tried, and picking the best hand of a seat. Cards are
 * written as rank and suit letters and looked up in a TestDeck, and hands refer to them by
 * pointer, so the deck has to outlive the hands. A fold replaces its hand only by a better one;
 * hence the candidate order settles which of several equal hands is kept. The last test sets
 * FoldBestCandidate against FoldEachCandidate on random deals, street by street.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CardTestSupport.h"
#include "cards/CardsCombination.h"
#include "cards/HandEvaluator.h"
#include "engine/Random.h"

namespace cards {
namespace {

using testing::Ints;
using testing::TestDeck;
using testing::Texts;

// Sorts the five by rising rank with the ace last before classifying them: "Ad 2c 3d 4h 5s"
// reaches GetCardWeight as 2c 3d 4h 5s Ad. Only the type and the weights of the result are used by
// the tests.
Hand Classify(TestDeck& deck, std::string_view texts) {
    auto list = deck.List(texts);
    HandEvaluator::StableSortByRank(list);
    Hand hand;
    HandEvaluator::GetCardWeight(hand, list);
    return hand;
}

// Weights are ranks, jack to ace being 11 to 14, with the most important first. Cards of equal
// rank share one entry, so "3c 3d 3h 8s 8d" gives {3, 8}, and a straight needs only its top card.
struct ClassifyCase {
    const char* cards;
    HandType type;
    std::vector<int> weights;
};

TEST(GetCardWeight, ClassifiesEveryRowOfTheTable) {
    // Rows of one type move the matching cards through the sorted list. The triple stands first,
    // in the middle and last in the THREEOFKIND rows, and the odd card of TWOPAIR comes last,
    // first and between the pairs.
    const std::vector<ClassifyCase> cases{
        {"Ts Js Qs Ks As", HandType::ROYALFLUSH, {14}},
        {"9h Th Jh Qh Kh", HandType::STRAIGHTFLUSH, {13}},
        {"2d 3d 4d 5d 6d", HandType::STRAIGHTFLUSH, {6}},
        {"7c 7d 7h 7s Kd", HandType::FOUROFAKIND, {7, 13}},
        {"2c Ad Ah As Ac", HandType::FOUROFAKIND, {14, 2}},
        {"3c 3d 3h 8s 8d", HandType::FULLHOUSE, {3, 8}},
        {"3c 3d 8h 8s 8d", HandType::FULLHOUSE, {8, 3}},
        {"2h 9h Jh 4h Kh", HandType::FLUSH, {13, 11, 9, 4, 2}},
        {"9c Td Jh Qs Kd", HandType::STRAIGHT, {13}},
        {"Tc Jd Qh Ks Ad", HandType::STRAIGHT, {14}},
        {"5c 5d 5h 9s Kd", HandType::THREEOFKIND, {5, 13, 9}},
        {"2c 5d 5h 5s Kd", HandType::THREEOFKIND, {5, 13, 2}},
        {"2c 3d 5h 5s 5d", HandType::THREEOFKIND, {5, 3, 2}},
        {"4c 4d 9h 9s Kd", HandType::TWOPAIR, {9, 4, 13}},
        {"2c 4d 4h 9s 9d", HandType::TWOPAIR, {9, 4, 2}},
        {"4c 4d 7h 9s 9d", HandType::TWOPAIR, {9, 4, 7}},
        {"5c 5d Ah Ks 2d", HandType::ONEPAIR, {5, 14, 13, 2}},
        {"2c 8d 8h Js Kd", HandType::ONEPAIR, {8, 13, 11, 2}},
        {"2c 3d 8h 8s Kd", HandType::ONEPAIR, {8, 13, 3, 2}},
        {"2c 3d 6h Ks Kd", HandType::ONEPAIR, {13, 6, 3, 2}},
        {"2c 3d 6h 9s Jd", HandType::HIGHCARD, {11, 9, 6, 3, 2}},
        // The ace plays low in the 2-3-4-5-A straight: its top card is the five.
        {"2c 3d 4h 5s Ad", HandType::STRAIGHT, {5}},
        {"2s 3s 4s 5s As", HandType::STRAIGHTFLUSH, {5}},
        // No wrap-around straight.
        {"Jc Qd Kh As 2d", HandType::HIGHCARD, {14, 13, 12, 11, 2}},
    };
    TestDeck deck;
    for (const auto& c : cases) {
        const Hand hand = Classify(deck, c.cards);
        EXPECT_EQ(hand.handType, c.type) << c.cards;
        EXPECT_EQ(Ints(hand.weights), c.weights) << c.cards;
    }
}

TEST(GetCardWeight, LeavesListsThatAreNotFiveCardsUnclassified) {
    TestDeck deck;
    for (const char* cards : {"Ah As", "Ah As Ad", ""}) {
        const auto list = deck.List(cards);
        Hand hand;
        HandEvaluator::GetCardWeight(hand, list);
        EXPECT_EQ(hand.handType, HandType::NONE) << cards;
        EXPECT_TRUE(hand.weights.empty()) << cards;
    }
}

TEST(IsBetterHand, RanksTheAceLowStraightBelowEveryOtherStraight) {
    TestDeck deck;
    // The ace counts as one here, so the wheel weighs {5} against {6} and {14}. Were the ace taken
    // as high, it would tie with aceHigh.
    const Hand wheel = Classify(deck, "Ad 2c 3d 4h 5s");
    const Hand sixHigh = Classify(deck, "2c 3d 4h 5s 6d");
    const Hand aceHigh = Classify(deck, "Tc Jd Qh Ks Ad");
    const Hand trips = Classify(deck, "Ac Ad Ah 5s 6d");
    EXPECT_TRUE(HandEvaluator::IsBetterHand(sixHigh, wheel));
    EXPECT_TRUE(HandEvaluator::IsBetterHand(aceHigh, wheel));
    EXPECT_FALSE(HandEvaluator::IsBetterHand(wheel, sixHigh));
    // Type is compared before weights, so even the lowest straight beats three aces.
    EXPECT_TRUE(HandEvaluator::IsBetterHand(wheel, trips));

    const Hand steelWheel = Classify(deck, "Ah 2h 3h 4h 5h");
    const Hand sixHighFlush = Classify(deck, "2s 3s 4s 5s 6s");
    const Hand quads = Classify(deck, "Ac Ad As Ah Kd");
    EXPECT_TRUE(HandEvaluator::IsBetterHand(sixHighFlush, steelWheel));
    EXPECT_TRUE(HandEvaluator::IsBetterHand(steelWheel, quads));
}

TEST(IsBetterHand, ComparesTypeThenWeightsAndKeepsEqualHands) {
    TestDeck deck;
    // Weights are {8, 3} against {3, 8}: the triple is compared first, so the pair of eights does
    // not help threesFull.
    const Hand eightsFull = Classify(deck, "3c 3d 8h 8s 8d");
    const Hand threesFull = Classify(deck, "3h 3s 3d 8c 8d");
    EXPECT_TRUE(HandEvaluator::IsBetterHand(eightsFull, threesFull));
    EXPECT_FALSE(HandEvaluator::IsBetterHand(threesFull, eightsFull));

    const Hand kicker9 = Classify(deck, "5c 5d Ah Ks 9d");
    const Hand kicker2 = Classify(deck, "5h 5s Ac Kd 2d");
    EXPECT_TRUE(HandEvaluator::IsBetterHand(kicker9, kicker2));
    // Same ranks in other suits: neither hand is better, as suits do not break ties.
    const Hand same = Classify(deck, "5h 5s Ac Kd 9c");
    EXPECT_FALSE(HandEvaluator::IsBetterHand(same, kicker9));
    EXPECT_FALSE(HandEvaluator::IsBetterHand(kicker9, same));
    // A default Hand loses to a pair, which lets a fold start from an empty hand.
    EXPECT_TRUE(HandEvaluator::IsBetterHand(kicker2, Hand{}));
}

TEST(CompareWithCurrentHand, KeepsTheFirstOfEqualHands) {
    TestDeck deck;
    Hand current;
    auto first = deck.List("5c 5d Ah Ks 9d");
    auto second = deck.List("5h 5s Ac Kd 9c");
    // Both lists weigh {5, 14, 13, 9}, so the second is not better and the cards of the first
    // stay.
    for (auto* list : {&first, &second}) {
        HandEvaluator::StableSortByRank(*list);
        Hand candidate;
        HandEvaluator::GetCardWeight(candidate, *list);
        HandCards selected;
        for (Card* card : *list) selected.push_back(card);
        HandEvaluator::CompareWithCurrentHand(current, candidate, selected);
    }
    EXPECT_EQ(Texts(current.list_Cards), "5c 5d 9d Ks Ah");
}

// The candidate orders, written out as the rules list them: slots 0-3 are h0-h3, 4-8 c0-c4.
std::vector<std::vector<int>> Slots(int cardsToBeDistributed, CommunityCardsRound street) {
    std::vector<std::vector<int>> result;
    for (const auto& candidate : HandEvaluator::CandidateHands(cardsToBeDistributed, street)) {
        result.emplace_back(candidate.slots.begin(), candidate.slots.end());
    }
    return result;
}

TEST(CandidateHands, FollowTheOrderOfBothGamesOnEveryStreet) {
    using R = CommunityCardsRound;
    EXPECT_TRUE(Slots(2, R::NONE).empty());
    // Texas takes both hole cards with three board cards, then h0 with four, h1 with four, and
    // last the board alone, as far as the street has cards for it.
    EXPECT_EQ(Slots(2, R::FLOP), (std::vector<std::vector<int>>{{0, 1, 4, 5, 6}}));
    EXPECT_EQ(
        Slots(2, R::TURN),
        (std::vector<std::vector<int>>{
            {0, 1, 4, 5, 6}, {0, 1, 4, 5, 7}, {0, 1, 4, 6, 7}, {0, 1, 5, 6, 7}, {0, 4, 5, 6, 7}, {1, 4, 5, 6, 7}}));
    // 10 + 5 + 5 + 1 = 21 candidates. The indexes checked are the edges of these groups: 9 ends
    // the pairs with three board cards, 10 starts h0 alone, 15 starts h1 alone and 20 is the
    // board.
    const auto texasRiver = Slots(2, R::RIVER);
    ASSERT_EQ(texasRiver.size(), 21u);
    EXPECT_EQ(texasRiver[0], (std::vector<int>{0, 1, 4, 5, 6}));
    EXPECT_EQ(texasRiver[9], (std::vector<int>{0, 1, 6, 7, 8}));
    EXPECT_EQ(texasRiver[10], (std::vector<int>{0, 4, 5, 6, 7}));
    EXPECT_EQ(texasRiver[15], (std::vector<int>{1, 4, 5, 6, 7}));
    EXPECT_EQ(texasRiver[19], (std::vector<int>{1, 5, 6, 7, 8}));
    EXPECT_EQ(texasRiver[20], (std::vector<int>{4, 5, 6, 7, 8}));

    EXPECT_EQ(
        Slots(4, R::FLOP),
        (std::vector<std::vector<int>>{
            {0, 1, 4, 5, 6}, {0, 2, 4, 5, 6}, {0, 3, 4, 5, 6}, {1, 2, 4, 5, 6}, {1, 3, 4, 5, 6}, {2, 3, 4, 5, 6}}));
    // Omaha has six pairs of hole cards, each with every three of the open board cards: 6 x 4 = 24
    // on the turn and 6 x 10 = 60 on the river. The pair changes slowest, so index 4 here and 10
    // on the river start the pair h0 h2.
    const auto omahaTurn = Slots(4, R::TURN);
    ASSERT_EQ(omahaTurn.size(), 24u);
    EXPECT_EQ(omahaTurn[3], (std::vector<int>{0, 1, 5, 6, 7}));
    EXPECT_EQ(omahaTurn[4], (std::vector<int>{0, 2, 4, 5, 6}));
    const auto omahaRiver = Slots(4, R::RIVER);
    ASSERT_EQ(omahaRiver.size(), 60u);
    EXPECT_EQ(omahaRiver[9], (std::vector<int>{0, 1, 6, 7, 8}));
    EXPECT_EQ(omahaRiver[10], (std::vector<int>{0, 2, 4, 5, 6}));
    EXPECT_EQ(omahaRiver[59], (std::vector<int>{2, 3, 6, 7, 8}));
    // Any count other than two hole cards is Omaha.
    EXPECT_EQ(Slots(3, R::RIVER), omahaRiver);
}

TEST(CombinationTables, HoldEverySubsetInLexicographicOrder) {
    const auto check = [](const auto& table, int size, int positions) {
        std::vector<std::vector<int>> expected;
        for (int mask = 0; mask < (1 << positions); ++mask) {
            if (__builtin_popcount(static_cast<unsigned>(mask)) != size) continue;
            std::vector<int> subset;
            for (int p = 0; p < positions; ++p) {
                if (mask & (1 << p)) subset.push_back(p);
            }
            expected.push_back(subset);
        }
        // Counting masks up is not lexicographic order: 14, which is {1, 2, 3}, comes before 19,
        // which is {0, 1, 4}. The table's own entries are left unsorted, since their order is what
        // is checked.
        std::sort(expected.begin(), expected.end());
        std::vector<std::vector<int>> actual;
        for (const auto& entry : table) {
            const auto positionsOf = entry.Positions();
            actual.emplace_back(positionsOf.begin(), positionsOf.end());
        }
        EXPECT_EQ(actual, expected);
    };
    check(combination_TURN_3, 3, 4);
    check(combination_TURN_4, 4, 4);
    check(combination_RIVER_3, 3, 5);
    check(combination_RIVER_4, 4, 5);
    check(combination_RIVER_5, 5, 5);
}

// One seat on one street. The board may list more cards than the street has opened, and those must
// not count: the Texas flop row with Kh Kd gives {13, 2}, not {13, 9}, although 9h 9c are on the
// board.
struct SeatCase {
    const char* name;
    int cardsToBeDistributed;
    const char* hole;
    const char* board;
    CommunityCardsRound street;
    HandType type;
    std::vector<int> weights;
    // Sorted by rising rank with the ace last, even in a wheel; equal ranks keep slot order, so Kh
    // Kd from the hole stand before Kc from the board.
    const char* cards;  // the kept five in stored order
};

TEST(FoldBestCandidate, FindsTheBestHandOfASeat) {
    using R = CommunityCardsRound;
    // With four sevens on an Omaha board just three can be taken, so the hole cards Kd Kc make a
    // full house and Ad Jc only three of a kind. The row of equal straights keeps 9h because
    // candidates with h0 come before the board alone.
    const std::vector<SeatCase> cases{
        {"before the flop nothing is evaluated", 2, "Ah As", "Ad Ac Kd Ks 4h", R::NONE, HandType::NONE, {}, ""},
        {"royal board plays for everyone",
         2,
         "2d 7c",
         "Ts Js Qs Ks As",
         R::RIVER,
         HandType::ROYALFLUSH,
         {14},
         "Ts Js Qs Ks As"},
        {"kicker from the hole beats the board",
         2,
         "2d 7c",
         "9h 9c Kd Ks 4h",
         R::RIVER,
         HandType::TWOPAIR,
         {13, 9, 7},
         "7c 9h 9c Kd Ks"},
        {"first of equal straights is kept",
         2,
         "9h 2d",
         "5c 6d 7h 8s 9c",
         R::RIVER,
         HandType::STRAIGHT,
         {9},
         "5c 6d 7h 8s 9h"},
        {"six-high straight beats the wheel",
         2,
         "6c Kd",
         "Ah 2c 3d 4s 5h",
         R::RIVER,
         HandType::STRAIGHT,
         {6},
         "2c 3d 4s 5h 6c"},
        {"wheel from the hole on the turn",
         2,
         "Ah 2c",
         "3d 4s 5h Kd",
         R::TURN,
         HandType::STRAIGHT,
         {5},
         "2c 3d 4s 5h Ah"},
        {"flop takes both hole cards",
         2,
         "Kh Kd",
         "Kc 2s 2d 9h 9c",
         R::FLOP,
         HandType::FULLHOUSE,
         {13, 2},
         "2s 2d Kh Kd Kc"},
        {"street past the river counts as the river",
         2,
         "2d 7c",
         "9h 9c Kd Ks 4h",
         static_cast<R>(4),
         HandType::TWOPAIR,
         {13, 9, 7},
         "7c 9h 9c Kd Ks"},
        {"omaha makes no flush from one hole suit",
         4,
         "Ah Kh Qh Jh",
         "2h 3h 7c 8d 9s",
         R::RIVER,
         HandType::HIGHCARD,
         {14, 13, 9, 8, 7},
         "7c 8d 9s Kh Ah"},
        {"omaha uses three board cards only",
         4,
         "Kd Kc 3s 4h",
         "7c 7d 7h 7s 2c",
         R::RIVER,
         HandType::FULLHOUSE,
         {7, 13},
         "7c 7d 7h Kd Kc"},
        {"omaha trips keep the two best hole cards",
         4,
         "Ad Jc 3s 4h",
         "7c 7d 7h 7s 2c",
         R::RIVER,
         HandType::THREEOFKIND,
         {7, 14, 11},
         "7c 7d 7h Jc Ad"},
        {"omaha flush needs two suited hole cards",
         4,
         "Ah 2h Qs Jd",
         "Kh 9h 3h 8c 4s",
         R::RIVER,
         HandType::FLUSH,
         {14, 13, 9, 3, 2},
         "2h 3h 9h Kh Ah"},
        {"omaha flop",
         4,
         "Ah Ad Kc Ks",
         "Ac Kd 2s 9h 9c",
         R::FLOP,
         HandType::THREEOFKIND,
         {14, 13, 2},
         "2s Kd Ah Ad Ac"},
        {"omaha wheel straight flush",
         4,
         "Ad 2d Kc Ks",
         "3d 4d 5d 9h 9c",
         R::TURN,
         HandType::STRAIGHTFLUSH,
         {5},
         "2d 3d 4d 5d Ad"},
    };
    for (const auto& c : cases) {
        TestDeck deck;
        // Each row needs a new Hand, as a fold would keep a better hand left by the row before.
        Hand hand;
        HandEvaluator::FoldBestCandidate(hand, deck.Hole(c.hole), deck.Board(c.board), c.street,
                                         c.cardsToBeDistributed);
        EXPECT_EQ(hand.handType, c.type) << c.name;
        EXPECT_EQ(Ints(hand.weights), c.weights) << c.name;
        EXPECT_EQ(Texts(hand.list_Cards), c.cards) << c.name;
    }
}

TEST(FoldBestCandidate, KeepsTheHandOfAnEarlierStreetAndIsIdempotent) {
    TestDeck deck;
    const auto hole = deck.Hole("Kh Kd");
    const auto board = deck.Board("Kc 2s 2d 2h Ks");
    Hand hand;
    HandEvaluator::FoldBestCandidate(hand, hole, board, CommunityCardsRound::FLOP, 2);
    EXPECT_EQ(hand.handType, HandType::FULLHOUSE);
    EXPECT_EQ(Texts(hand.list_Cards), "2s 2d Kh Kd Kc");
    // The turn's 2h only offers the same full house again and twos full of kings; the hand
    // found on the flop stays.
    HandEvaluator::FoldBestCandidate(hand, hole, board, CommunityCardsRound::TURN, 2);
    EXPECT_EQ(Ints(hand.weights), (std::vector<int>{13, 2}));
    EXPECT_EQ(Texts(hand.list_Cards), "2s 2d Kh Kd Kc");
    // The river's Ks makes four kings; evaluating the river again changes nothing.
    HandEvaluator::FoldBestCandidate(hand, hole, board, CommunityCardsRound::RIVER, 2);
    EXPECT_EQ(hand.handType, HandType::FOUROFAKIND);
    EXPECT_EQ(Ints(hand.weights), (std::vector<int>{13, 2}));
    const std::string afterRiver = Texts(hand.list_Cards);
    // The 2s is kept over 2d and 2h because h0 h1 c0 c1 c4 is tried before the candidates with c2
    // or c3 in its place.
    EXPECT_EQ(afterRiver, "2s Kh Kd Kc Ks");
    // Every candidate is now at best equal to the kept hand, so none replaces it.
    HandEvaluator::FoldBestCandidate(hand, hole, board, CommunityCardsRound::RIVER, 2);
    EXPECT_EQ(Texts(hand.list_Cards), afterRiver);
}

TEST(FoldBestCandidate, SkipsCandidatesThatNeedAnEmptySlot) {
    TestDeck deck;
    Hand hand;
    // Only h0 is dealt: the Texas river can still use h0 with four board cards or the board.
    const int evaluated = HandEvaluator::FoldBestCandidate(hand, deck.Hole("As"), deck.Board("Ah Kd Ks 4h 9c"),
                                                           CommunityCardsRound::RIVER, 2);
    // The return value counts the candidates evaluated: h0 with four of five board cards gives 5,
    // the board alone 1.
    EXPECT_EQ(evaluated, 6);
    EXPECT_EQ(hand.handType, HandType::TWOPAIR);
    EXPECT_EQ(Ints(hand.weights), (std::vector<int>{14, 13, 9}));

    Hand none;
    EXPECT_EQ(HandEvaluator::FoldBestCandidate(none, CardsInHand{}, CommunityCards{}, CommunityCardsRound::RIVER, 4),
              0);
    EXPECT_EQ(none.handType, HandType::NONE);
}

// The fast evaluation must give exactly what classifying each candidate in turn gives: the
// same type, weights and five cards, over all streets of a deal, with hands carried over from
// street to street and several seats sharing one board.
TEST(FoldBestCandidate, AgreesWithTheDirectFormOnRandomDeals) {
    engine::Random random(20240611);
    TestDeck deck;
    int flushes = 0;
    for (int deal = 0; deal < 3000; ++deal) {
        std::vector<Card*> pool;
        for (Card& card : deck.Cards()) pool.push_back(&card);
        // Suited-heavy deals now and then, so that flushes and straight flushes are common.
        if (deal % 4 == 0) {
            const int suit = random.Range(0, 4);
            // Brings the 13 cards of the suit to the front, so the cut to 24 leaves them and 11
            // others. Multiples of four are two-card deals and take 5 + 3 x 2 = 11 cards, so the
            // pool lasts.
            std::stable_partition(pool.begin(), pool.end(),
                                  [suit](const Card* c) { return static_cast<int>(c->cardType) == suit; });
            pool.resize(24);
        }
        const auto take = [&] {
            const auto i = random.Below(static_cast<std::uint32_t>(pool.size()));
            Card* card = pool[i];
            pool.erase(pool.begin() + i);
            return card;
        };
        const int cardsToBeDistributed = deal % 2 == 0 ? 2 : 4;
        CommunityCards board{};
        for (auto& slot : board) slot = take();
        std::array<CardsInHand, 3> seats{};
        for (auto& hole : seats) {
            for (int i = 0; i < cardsToBeDistributed; ++i) hole[static_cast<std::size_t>(i)] = take();
        }
        // Remainders 7, 9, 11 and 13 are all odd, so these changes fall on four-card deals, where
        // hole slots 1 and 3 are filled, and no deal gets two of them. An empty slot has to make
        // both forms skip the same candidates, which the comparison of a and b checks.
        if (deal % 50 == 7) board[static_cast<std::size_t>(random.Range(0, 5))] = nullptr;
        if (deal % 50 == 9) seats[1][1] = nullptr;
        if (deal % 100 == 11) board[3] = seats[0][0];  // a card in two slots, which no deal makes
        if (deal % 100 == 13) seats[2][3] = seats[2][0];

        std::array<Hand, 3> fast{}, direct{};
        for (auto street : {CommunityCardsRound::FLOP, CommunityCardsRound::TURN, CommunityCardsRound::RIVER}) {
            for (std::size_t s = 0; s < seats.size(); ++s) {
                const int a = HandEvaluator::FoldBestCandidate(fast[s], seats[s], board, street, cardsToBeDistributed);
                const int b =
                    HandEvaluator::FoldEachCandidate(direct[s], seats[s], board, street, cardsToBeDistributed);
                ASSERT_EQ(a, b) << "deal " << deal << " seat " << s;
                ASSERT_EQ(fast[s].handType, direct[s].handType) << "deal " << deal << " seat " << s;
                ASSERT_EQ(Ints(fast[s].weights), Ints(direct[s].weights)) << "deal " << deal << " seat " << s;
                // Compares the cards by pointer and also the lengths, so another card of the same
                // rank counts as a difference.
                ASSERT_TRUE(std::equal(fast[s].list_Cards.begin(), fast[s].list_Cards.end(),
                                       direct[s].list_Cards.begin(), direct[s].list_Cards.end()))
                    << "deal " << deal << " seat " << s << ": " << Texts(fast[s].list_Cards) << " vs "
                    << Texts(direct[s].list_Cards);
            }
        }
        for (const Hand& hand : fast) {
            flushes += hand.handType == HandType::FLUSH || hand.handType == HandType::STRAIGHTFLUSH;
        }
    }
    // Guards the reach of the test: of 9000 seats more than 500 have to end in a flush or straight
    // flush, or the suited paths were hardly tried.
    EXPECT_GT(flushes, 500);
}

}  // namespace
}  // namespace cards
