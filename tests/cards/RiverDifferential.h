#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <string>

#include "CardTestSupport.h"
#include "cards/HandEvaluator.h"
#include "engine/Random.h"

namespace cards::testing {

// Deals `deals` random river hands of `holeCards` hole cards, each with a board of its own,
// and checks that FoldBestCandidate gives exactly what the direct form gives: the count of
// candidates, the type, the weights and the same five cards in the same order. One deal in
// four comes from one suit and a few others, so that flushes and straight flushes are common,
// and one in eight starts from the seat's hand of the turn, which the river must compete with.
inline void ExpectRiverAgreesWithTheDirectForm(int holeCards, int deals, std::uint64_t seed) {
    engine::Random random(seed);
    TestDeck deck;
    std::array<std::uint8_t, DECK_SIZE> order{};
    int flushes = 0, fromTurn = 0;
    for (int deal = 0; deal < deals; ++deal) {
        std::iota(order.begin(), order.end(), std::uint8_t{0});
        std::size_t pool = order.size();
        if (deal % 4 == 0) {
            // The suit's thirteen cards and five others.
            const auto suit = static_cast<std::uint8_t>(random.Below(4));
            std::stable_partition(order.begin(), order.end(),
                                  [suit](std::uint8_t i) { return i / RANKS_PER_SUIT == suit; });
            for (std::size_t i = RANKS_PER_SUIT; i < RANKS_PER_SUIT + 5; ++i) {
                std::swap(order[i], order[i + random.Below(static_cast<std::uint32_t>(order.size() - i))]);
            }
            pool = RANKS_PER_SUIT + 5;
        }
        const auto cardsPerHand = static_cast<std::size_t>(holeCards) + COMMUNITY_CARD_SLOTS;
        for (std::size_t i = 0; i < cardsPerHand; ++i) {
            std::swap(order[i], order[i + random.Below(static_cast<std::uint32_t>(pool - i))]);
        }
        CardsInHand hole{};
        CommunityCards board{};
        for (std::size_t i = 0; i < static_cast<std::size_t>(holeCards); ++i) hole[i] = &deck.Cards()[order[i]];
        for (std::size_t i = 0; i < board.size(); ++i) board[i] = &deck.Cards()[order[holeCards + i]];

        Hand fast, direct;
        if (deal % 8 == 1) {
            HandEvaluator::FoldEachCandidate(direct, hole, board, CommunityCardsRound::TURN, holeCards);
            fast = direct;
            ++fromTurn;
        }
        const int a = HandEvaluator::FoldBestCandidate(fast, hole, board, CommunityCardsRound::RIVER, holeCards);
        const int b = HandEvaluator::FoldEachCandidate(direct, hole, board, CommunityCardsRound::RIVER, holeCards);
        const auto where = [&] { return "deal " + std::to_string(deal) + ": " + Texts(hole) + " | " + Texts(board); };
        ASSERT_EQ(a, b) << where();
        ASSERT_EQ(fast.handType, direct.handType) << where();
        ASSERT_EQ(Ints(fast.weights), Ints(direct.weights)) << where();
        ASSERT_TRUE(fast.list_Cards == direct.list_Cards)
            << where() << ": " << Texts(fast.list_Cards) << " instead of " << Texts(direct.list_Cards);
        flushes += fast.handType >= HandType::FLUSH && fast.handType != HandType::FULLHOUSE &&
                   fast.handType != HandType::FOUROFAKIND;
    }
    EXPECT_GT(flushes, deals / 20);
    EXPECT_GT(fromTurn, deals / 10);
}

}  // namespace cards::testing
