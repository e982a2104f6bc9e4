#pragma once

#include <cstdint>
#include <string>

#include "sim/PokerSim.h"

namespace sim {

// Plays one cash table of a slot dealt by the house, from its creation to its end (the slot has
// its hands, or no player is left in the room), and adds what it saw to `report`. The dealer's
// copy is the table's: it is the room's master for good and keeps every seat's chips.
void PlayHouseTable(const SimOptions& options, SimReport& report, std::uint64_t seed, const std::string& name,
                    long long& slotHands);

}  // namespace sim
