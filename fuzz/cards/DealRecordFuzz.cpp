// Feeds arbitrary text to the deal-record reader. Whatever it accepts must write back to a
// record that reads the same, and must apply to a table (twice, as a late joiner's snapshot
// may repeat it) and evaluate on every street without harm.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cards/CardsData.h"
#include "cards/CardsManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto record = cards::CardsData::FromJson(input);
    if (!record.ok()) return 0;
    const auto again = cards::CardsData::FromJson(record->ToJson());
    if (!again.ok() || !(*again == *record)) std::abort();

    cards::MemoryCardTable table;
    for (auto& seat : table.seats) seat.isActive = true;
    table.isCardsDistributed = true;
    cards::CardsManager manager;
    manager.Setup(size % 2 == 0 ? 0 : cards::OMAHAHOLDEM_GAME_TYPE, cards::MAX_SEATS, table);
    if (!manager.SetCardsInfo(input).ok()) std::abort();
    const auto deck = manager.list_activeCards;
    if (!manager.SetCardsInfo(input).ok() || manager.list_activeCards != deck) std::abort();
    for (int street = 0; street < 4; ++street) {
        for (int seat = 0; seat < cards::MAX_SEATS; ++seat) manager.SetCardWeight(seat);
        manager.OpenCommunityCards();
    }
    manager.Reset();
    if (manager.list_activeCards.size() != cards::DECK_SIZE) std::abort();
    return 0;
}
