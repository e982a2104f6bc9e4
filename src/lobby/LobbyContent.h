#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Result.h"

namespace lobby {

// The lobby's content table (content/lobby.json).
struct LobbyContent {
    // The cash tables' small blinds, ascending; a table choice names one by its position.
    std::vector<float> smallBlinds;

    // The room code keeps a blind's position in two decimal digits.
    static constexpr std::size_t MAX_BLINDS = 100;

    // Reads and checks the table: at least one blind, at most MAX_BLINDS, each positive, finite
    // and above the one before it.
    static engine::Result<LobbyContent> Load(std::string_view fileName = "lobby.json");
    static engine::Result<LobbyContent> FromJson(const nlohmann::json& table, std::string_view fileName);
};

}  // namespace lobby
