/*
 * Turns a game mode into its room text and back, with GameModeName as the single source of the
 * spellings.
 */
#include "lobby/GameMode.h"

#include <string>

namespace lobby {

std::string_view GameModeName(GameMode mode) {
    switch (mode) {
        case GameMode::NORMAL: return "NORMAL";
        case GameMode::SITNGO: return "SITNGO";
        case GameMode::SPINNWIN: return "SPINNWIN";
    }
    return "";
}

engine::Result<GameMode> ParseGameMode(std::string_view name) {
    // A mode left out of this list would have a name but fail to parse.
    for (GameMode mode : {GameMode::NORMAL, GameMode::SITNGO, GameMode::SPINNWIN}) {
        if (GameModeName(mode) == name) return mode;
    }
    return engine::Fail("unknown game mode \"" + std::string(name) + "\"");
}

}  // namespace lobby
