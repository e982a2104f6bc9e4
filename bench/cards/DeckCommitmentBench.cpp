// What the deck commitment costs a hand: the master's shuffle, salt and hash from the
// cryptographic generator (the product's) and from the seeded one (tests'), and a peer's check of
// the reveal against a whole nine-seat deal.
#include <benchmark/benchmark.h>

#include "cards/DeckCommitment.h"
#include "cards/HandEvaluator.h"
#include "engine/Random.h"

namespace {

void ShuffleAndCommit(benchmark::State& state, bool secure) {
    engine::SecureRandom secureRandom;
    engine::Random seeded(20270105);
    engine::RandomSource& random = secure ? static_cast<engine::RandomSource&>(secureRandom) : seeded;
    for (auto _ : state) benchmark::DoNotOptimize(cards::ShuffleAndCommit(random));
}
BENCHMARK_CAPTURE(ShuffleAndCommit, Secure, true);
BENCHMARK_CAPTURE(ShuffleAndCommit, Seeded, false);

void CheckARevealedDeck(benchmark::State& state) {
    engine::Random random(7);
    const cards::CommittedDeck committed = cards::ShuffleAndCommit(random);
    const cards::CardsData deal =
        cards::DealFromDeck(committed.deck, cards::OMAHA_HOLE_CARDS, cards::MAX_SEATS, [](int) { return true; });
    for (auto _ : state) {
        const cards::DeckCheck check =
            cards::CheckDeck(committed.commitment, committed.deck, committed.salt, deal, cards::OMAHA_HOLE_CARDS);
        benchmark::DoNotOptimize(check.verdict);
    }
}
BENCHMARK(CheckARevealedDeck);

}  // namespace
