// Seats evaluated per second on the river: the table's SetCardWeight (seat lookup, street
// dispatch and, in Omaha, its per-candidate log line) and the evaluation alone, with nine seats
// sharing each board, and the evaluation of random hands that each have a board of their own.
// Every seat starts from an unevaluated hand, as at a showdown.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "cards/CardsManager.h"
#include "cards/HandRankTables.h"
#include "engine/Random.h"

namespace {

constexpr int SEATS = cards::MAX_SEATS;
constexpr int DEALS = 512;

struct Deal {
    std::array<cards::CardsInHand, SEATS> hole{};
    cards::CommunityCards board{};
};

// Full nine-seat deals drawn the way the master draws them. The deals point into the cards of
// the source's manager, which therefore lives as long as they are used.
struct DealSource {
    cards::MemoryCardTable table;
    cards::CardsManager manager;
    std::vector<Deal> deals;

    explicit DealSource(int gameType) {
        engine::Random random(20240611);
        for (auto& seat : table.seats) seat.isActive = true;
        manager.Setup(gameType, SEATS, table, &random);
        deals.resize(DEALS);
        for (Deal& deal : deals) {
            manager.Reset();
            manager.DistributeCardsOnNetwork();
            (void)manager.SetCardsInfo(table.sentRecords.back());
            for (std::size_t s = 0; s < SEATS; ++s) deal.hole[s] = table.seats[s].cardsInHand;
            deal.board = manager.communityCards;
        }
    }
};

void SetCardWeightOnRiver(benchmark::State& state, int gameType) {
    const DealSource source(gameType);
    const std::vector<Deal>& deals = source.deals;
    cards::MemoryCardTable table;
    for (auto& seat : table.seats) seat.isActive = true;
    table.communityCardsRound = cards::CommunityCardsRound::RIVER;
    cards::CardsManager manager;
    manager.Setup(gameType, SEATS, table);
    std::size_t next = 0;
    for (auto _ : state) {
        const Deal& deal = deals[next];
        next = (next + 1) % deals.size();
        manager.communityCards = deal.board;
        for (int s = 0; s < SEATS; ++s) {
            auto& seat = table.seats[static_cast<std::size_t>(s)];
            seat.cardsInHand = deal.hole[static_cast<std::size_t>(s)];
            seat.hand.Clear();
            manager.SetCardWeight(s);
            benchmark::DoNotOptimize(seat.hand);
        }
    }
    state.SetItemsProcessed(state.iterations() * SEATS);
}

using FoldFunction = decltype(&cards::HandEvaluator::FoldBestCandidate);

void FoldOnRiver(benchmark::State& state, int gameType, FoldFunction fold) {
    const DealSource source(gameType);
    const std::vector<Deal>& deals = source.deals;
    const int cardsToBeDistributed = cards::CardsManager::CardsToBeDistributedFor(gameType);
    std::size_t next = 0;
    for (auto _ : state) {
        const Deal& deal = deals[next];
        next = (next + 1) % deals.size();
        for (int s = 0; s < SEATS; ++s) {
            cards::Hand hand;
            fold(hand, deal.hole[static_cast<std::size_t>(s)], deal.board, cards::CommunityCardsRound::RIVER,
                 cardsToBeDistributed);
            benchmark::DoNotOptimize(hand);
        }
    }
    state.SetItemsProcessed(state.iterations() * SEATS);
}

void FoldBestCandidateOnRiver(benchmark::State& state, int gameType) {
    FoldOnRiver(state, gameType, &cards::HandEvaluator::FoldBestCandidate);
}

// The direct form (collect, sort, classify and offer each candidate), for comparison.
void FoldEachCandidateOnRiver(benchmark::State& state, int gameType) {
    FoldOnRiver(state, gameType, &cards::HandEvaluator::FoldEachCandidate);
}

// Ten million river hands of `holeCards` hole cards and five board cards, each drawn from a
// fresh deck and stored as card indices (hole cards first), made once before any timing.
constexpr std::size_t RANDOM_HANDS = 10'000'000;

const std::vector<std::uint8_t>& RandomHands(int holeCards) {
    const auto make = [](int hole) {
        const auto cardsPerHand = static_cast<std::size_t>(hole) + cards::COMMUNITY_CARD_SLOTS;
        std::vector<std::uint8_t> hands(RANDOM_HANDS * cardsPerHand);
        engine::Random random(20261224);
        std::array<std::uint8_t, cards::DECK_SIZE> deck{};
        std::iota(deck.begin(), deck.end(), std::uint8_t{0});
        for (std::size_t h = 0; h < RANDOM_HANDS; ++h) {
            for (std::size_t i = 0; i < cardsPerHand; ++i) {
                const std::size_t j = i + random.Below(static_cast<std::uint32_t>(deck.size() - i));
                std::swap(deck[i], deck[j]);
                hands[h * cardsPerHand + i] = deck[i];
            }
        }
        return hands;
    };
    static const std::vector<std::uint8_t> texas = make(cards::TEXAS_HOLE_CARDS);
    static const std::vector<std::uint8_t> omaha = make(cards::OMAHA_HOLE_CARDS);
    return holeCards == cards::TEXAS_HOLE_CARDS ? texas : omaha;
}

void FoldRandomRiverHands(benchmark::State& state, int holeCards, FoldFunction fold) {
    const std::vector<std::uint8_t>& hands = RandomHands(holeCards);
    std::array<cards::Card, cards::DECK_SIZE> deck = cards::MakeDeck();
    const auto cardsPerHand = static_cast<std::size_t>(holeCards) + cards::COMMUNITY_CARD_SLOTS;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::uint8_t* hand = &hands[next * cardsPerHand];
        next = next + 1 == RANDOM_HANDS ? 0 : next + 1;
        cards::CardsInHand hole{};
        cards::CommunityCards board{};
        for (std::size_t i = 0; i < static_cast<std::size_t>(holeCards); ++i) hole[i] = &deck[hand[i]];
        for (std::size_t i = 0; i < board.size(); ++i) board[i] = &deck[hand[holeCards + i]];
        cards::Hand best;
        fold(best, hole, board, cards::CommunityCardsRound::RIVER, holeCards);
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations());
    // What the river's lookup tables hold, both games together.
    state.counters["table_bytes"] = static_cast<double>(cards::hand_tables::TableBytes());
}

void FoldBestCandidateOnRandomRivers(benchmark::State& state, int holeCards) {
    FoldRandomRiverHands(state, holeCards, &cards::HandEvaluator::FoldBestCandidate);
}

void FoldEachCandidateOnRandomRivers(benchmark::State& state, int holeCards) {
    FoldRandomRiverHands(state, holeCards, &cards::HandEvaluator::FoldEachCandidate);
}

BENCHMARK_CAPTURE(SetCardWeightOnRiver, Texas, 0);
BENCHMARK_CAPTURE(SetCardWeightOnRiver, Omaha, cards::OMAHAHOLDEM_GAME_TYPE);
BENCHMARK_CAPTURE(FoldBestCandidateOnRiver, Texas, 0);
BENCHMARK_CAPTURE(FoldBestCandidateOnRiver, Omaha, cards::OMAHAHOLDEM_GAME_TYPE);
BENCHMARK_CAPTURE(FoldEachCandidateOnRiver, Texas, 0);
BENCHMARK_CAPTURE(FoldEachCandidateOnRiver, Omaha, cards::OMAHAHOLDEM_GAME_TYPE);
BENCHMARK_CAPTURE(FoldBestCandidateOnRandomRivers, Texas, cards::TEXAS_HOLE_CARDS);
BENCHMARK_CAPTURE(FoldBestCandidateOnRandomRivers, Omaha, cards::OMAHA_HOLE_CARDS);
BENCHMARK_CAPTURE(FoldEachCandidateOnRandomRivers, Texas, cards::TEXAS_HOLE_CARDS);
BENCHMARK_CAPTURE(FoldEachCandidateOnRandomRivers, Omaha, cards::OMAHA_HOLE_CARDS);

}  // namespace
