// One hand's deal records as a player at a nine-seat table the house deals receives them: its
// own cards with stand-ins for the others, a record before each street, the hands shown before
// the showdown, each read from its JSON text and applied, then the reset between hands.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cards/CardsManager.h"
#include "engine/Random.h"

namespace {

constexpr int SEATS = cards::MAX_SEATS;

std::vector<std::string> RecordsOfAHand(int gameType) {
    engine::Random random(20270105);
    cards::MemoryCardTable table;
    for (auto& seat : table.seats) seat.isActive = true;
    cards::CardsManager master;
    master.Setup(gameType, SEATS, table, &random);
    master.DistributeCardsOnNetwork();
    const cards::CardsData& deal = master.cardsData;
    std::vector<std::string> records;
    for (int open : {0, 3, 4, 5, -1}) {
        cards::CardsData told;
        told.playersCardInfo[0] = deal.playersCardInfo[0];
        // -1: the showdown, every hand shown.
        if (open == -1) told.playersCardInfo = deal.playersCardInfo;
        for (int i = 0; i < (open == -1 ? 5 : open); ++i) {
            told.communityCardsIndices[static_cast<std::size_t>(i)] = deal.communityCardsIndices[static_cast<std::size_t>(i)];
        }
        records.push_back(told.ToJson());
    }
    return records;
}

void MaskedRecordsOfAHand(benchmark::State& state, int gameType) {
    const std::vector<std::string> records = RecordsOfAHand(gameType);
    cards::MemoryCardTable table;
    for (auto& seat : table.seats) seat.isActive = true;
    table.isCardsDistributed = true;
    cards::CardsManager peer;
    peer.Setup(gameType, SEATS, table, nullptr);
    for (auto _ : state) {
        for (const std::string& record : records) benchmark::DoNotOptimize(peer.SetCardsInfo(record).ok());
        peer.Reset();
        table.fetches.clear();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
    state.SetLabel("items: records");
}

BENCHMARK_CAPTURE(MaskedRecordsOfAHand, Texas, 0);
BENCHMARK_CAPTURE(MaskedRecordsOfAHand, Omaha, cards::OMAHAHOLDEM_GAME_TYPE);

}  // namespace
