#pragma once

#include <cstdint>
#include <string_view>

#include "engine/Result.h"

namespace lobby {

// The poker variant of a table: two hole cards or four. Stored and sent as its number; room
// properties carry its member name.
enum class GameType : std::int32_t {
    TEXASHOLDEM = 0,
    OMAHAHOLDEM = 1,
};

// The member name that room properties carry ("TEXASHOLDEM", "OMAHAHOLDEM").
std::string_view GameTypeName(GameType type);
// Reads a member name as room properties carry it; the match is exact, case included, because
// the lobby matches rooms on these texts as they stand.
engine::Result<GameType> ParseGameType(std::string_view name);

}  // namespace lobby
