#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "CardTestSupport.h"
#include "RiverDifferential.h"
#include "cards/HandRankTables.h"

namespace cards {
namespace {

using namespace hand_tables;

// Every five-card hand of the deck, classified by the tables (the rank multiset, or the rank
// mask when the five are suited), by a seat on the flop and by the rules: the same type and
// weights (and cards, sorted), and the rank counts the tables keep for the hand are its own.
TEST(HandRankTables, ClassifyEveryFiveCardHandAsTheRulesDo) {
    const Common& c = GetCommon();
    testing::TestDeck deck;
    std::array<Card, DECK_SIZE>& cards = deck.Cards();
    std::size_t hands = 0;
    std::array<int, HAND_TYPE_COUNT> perType{};
    std::array<std::size_t, HAND_SIZE> at{0, 1, 2, 3, 4};
    while (true) {
        std::array<Card*, HAND_SIZE> five{};
        for (std::size_t i = 0; i < HAND_SIZE; ++i) five[i] = &cards[at[i]];
        HandEvaluator::StableSortByRank(five);
        Hand byRules;
        HandEvaluator::GetCardWeight(byRules, five);

        std::array<int, HAND_SIZE> ranks{};
        unsigned mask = 0, suits = 0;
        std::uint64_t counts = 0;
        for (std::size_t i = 0; i < HAND_SIZE; ++i) {
            ranks[i] = five[i]->cardNumber - LOWEST_CARD_NUMBER;
            mask |= 1u << ranks[i];
            suits |= 1u << static_cast<unsigned>(five[i]->cardType);
            counts += RankCode(static_cast<unsigned>(ranks[i]));
        }
        std::uint16_t ordinal = c.rank5[ColexIndex(c, ranks)];
        if (std::popcount(suits) == 1) ordinal = std::max(ordinal, c.flush5[mask]);
        const std::uint64_t info = c.ordinalInfo[ordinal];
        ASSERT_EQ(static_cast<std::uint32_t>(info >> INFO_KEY_SHIFT), PackedKey(byRules)) << testing::Texts(five);
        ASSERT_EQ(info & INFO_COUNTS_MASK, counts) << testing::Texts(five);
        // And the seat's evaluation of the same five cards on the flop.
        Hand seat;
        HandEvaluator::FoldBestCandidate(seat, {&cards[at[0]], &cards[at[1]]},
                                         {&cards[at[2]], &cards[at[3]], &cards[at[4]]}, CommunityCardsRound::FLOP,
                                         TEXAS_HOLE_CARDS);
        ASSERT_EQ(seat.handType, byRules.handType) << testing::Texts(five);
        ASSERT_TRUE(seat.weights == byRules.weights) << testing::Texts(five);
        ASSERT_TRUE(std::equal(seat.list_Cards.begin(), seat.list_Cards.end(), five.begin(), five.end()))
            << testing::Texts(five);
        ++hands;
        ++perType[static_cast<std::size_t>(byRules.handType)];

        // The next five of 52 in lexicographic order.
        std::size_t i = HAND_SIZE;
        while (i > 0 && at[i - 1] == DECK_SIZE - HAND_SIZE + i - 1) --i;
        if (i == 0) break;
        ++at[i - 1];
        for (std::size_t j = i; j < HAND_SIZE; ++j) at[j] = at[j - 1] + 1;
    }
    EXPECT_EQ(hands, 2598960u);
    // The well-known frequencies of the five-card hands, the wheel counted as a straight.
    EXPECT_EQ(perType, (std::array<int, HAND_TYPE_COUNT>{0, 1302540, 1098240, 123552, 54912, 10200, 5108, 3744, 624,
                                                         36, 4}));
}

// Ordinals order hands exactly as IsBetterHand does, one ordinal per type and weights.
TEST(HandRankTables, NumberHandsInTheOrderOfIsBetterHand) {
    const Common& c = GetCommon();
    ASSERT_EQ(c.ordinalInfo.size(), 7463u);  // the 7462 distinct five-card hands and no hand
    for (std::size_t i = 1; i < c.ordinalInfo.size(); ++i) {
        Hand lower, higher;
        Unpack(static_cast<std::uint32_t>(c.ordinalInfo[i - 1] >> INFO_KEY_SHIFT), lower);
        Unpack(static_cast<std::uint32_t>(c.ordinalInfo[i] >> INFO_KEY_SHIFT), higher);
        ASSERT_TRUE(HandEvaluator::IsBetterHand(higher, lower)) << i;
        ASSERT_FALSE(HandEvaluator::IsBetterHand(lower, higher)) << i;
    }
}

// A card that is no card of the deck takes no part, on the river as in the direct form.
TEST(FoldBestCandidate, LeavesOutCardsThatAreNoCardsOfTheDeckOnTheRiver) {
    struct Broken {
        std::int32_t cardNumber;
        std::int32_t cardType;
    };
    for (const Broken broken : {Broken{1, 0}, Broken{15, 2}, Broken{INT32_MIN, 1}, Broken{INT32_MAX, 3}, Broken{9, 4},
                                Broken{9, -1}}) {
        for (const int holeCards : {TEXAS_HOLE_CARDS, OMAHA_HOLE_CARDS}) {
            for (std::size_t slot = 0; slot < 9; ++slot) {
                testing::TestDeck deck;
                CardsInHand hole = deck.Hole("Ah Kh Qd 2c");
                CommunityCards board = deck.Board("Jh Th 9h 9s 2d");
                if (holeCards == TEXAS_HOLE_CARDS) hole[2] = hole[3] = nullptr;
                Card* card = slot < 4 ? hole[slot] : board[slot - 4];
                if (card == nullptr) continue;
                card->cardNumber = broken.cardNumber;
                card->cardType = static_cast<CardType>(broken.cardType);
                Hand fast, direct;
                const int a = HandEvaluator::FoldBestCandidate(fast, hole, board, CommunityCardsRound::RIVER, holeCards);
                const int b = HandEvaluator::FoldEachCandidate(direct, hole, board, CommunityCardsRound::RIVER, holeCards);
                EXPECT_EQ(a, b) << slot;
                EXPECT_EQ(fast.handType, direct.handType) << slot;
                EXPECT_TRUE(fast.weights == direct.weights) << slot;
                EXPECT_TRUE(fast.list_Cards == direct.list_Cards) << slot;
            }
        }
    }
}

TEST(FoldBestCandidate, AgreesWithTheDirectFormOnRandomTexasRivers) {
    testing::ExpectRiverAgreesWithTheDirectForm(TEXAS_HOLE_CARDS, 100'000, 7);
}

TEST(FoldBestCandidate, AgreesWithTheDirectFormOnRandomOmahaRivers) {
    testing::ExpectRiverAgreesWithTheDirectForm(OMAHA_HOLE_CARDS, 100'000, 9);
}

}  // namespace
}  // namespace cards
