#pragma once

#include <cstdint>
#include <string_view>

#include "engine/Result.h"

namespace lobby {

// The mode of a table: a cash table, a sit-and-go or a spin-and-win. Stored and sent as its
// number; room properties carry its member name.
enum class GameMode : std::int32_t {
    NORMAL = 0,
    SITNGO = 1,
    SPINNWIN = 2,
};

// The member name that room properties carry ("NORMAL", "SITNGO", "SPINNWIN").
std::string_view GameModeName(GameMode mode);
// Reads a member name as room properties carry it; the match is exact, case included.
engine::Result<GameMode> ParseGameMode(std::string_view name);

}  // namespace lobby
