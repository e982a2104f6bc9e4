/*
 * Converts between poker variants and their room text; parsing compares against GameTypeName, so
 * the spellings live in one place.
 */
#include "lobby/GameType.h"

#include <string>

namespace lobby {

std::string_view GameTypeName(GameType type) {
    switch (type) {
        case GameType::TEXASHOLDEM: return "TEXASHOLDEM";
        case GameType::OMAHAHOLDEM: return "OMAHAHOLDEM";
    }
    // Reached by a number cast to GameType that matches no enumerator.
    return "";
}

engine::Result<GameType> ParseGameType(std::string_view name) {
    for (GameType type : {GameType::TEXASHOLDEM, GameType::OMAHAHOLDEM}) {
        if (GameTypeName(type) == name) return type;
    }
    return engine::Fail("unknown game type \"" + std::string(name) + "\"");
}

}  // namespace lobby
