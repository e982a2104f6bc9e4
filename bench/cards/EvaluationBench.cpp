// Seats evaluated per second on the river: the table's SetCardWeight (seat lookup, street
// dispatch and, in Omaha, its per-candidate log line) and the evaluation alone. Every seat
// starts from an unevaluated hand, as at a showdown.
#include <benchmark/benchmark.h>

#include <vector>

#include "cards/CardsManager.h"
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

BENCHMARK_CAPTURE(SetCardWeightOnRiver, Texas, 0);
BENCHMARK_CAPTURE(SetCardWeightOnRiver, Omaha, cards::OMAHAHOLDEM_GAME_TYPE);
BENCHMARK_CAPTURE(FoldBestCandidateOnRiver, Texas, 0);
BENCHMARK_CAPTURE(FoldBestCandidateOnRiver, Omaha, cards::OMAHAHOLDEM_GAME_TYPE);
BENCHMARK_CAPTURE(FoldEachCandidateOnRiver, Texas, 0);
BENCHMARK_CAPTURE(FoldEachCandidateOnRiver, Omaha, cards::OMAHAHOLDEM_GAME_TYPE);

}  // namespace
