#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Result.h"

namespace lobby {

// One buy-in level of a tournament table: the table's small blind and the chips each player
// brings to it.
struct SitNGoOption {
    float smallBlind = 0;
    float buyInAmount = 0;
};
struct SpinNWinOption {
    float smallBlind = 0;
    float buyInAmount = 0;
};

// The lobby's content table (content/lobby.json).
struct LobbyContent {
    // The cash tables' small blinds, ascending; a table choice names one by its position.
    std::vector<float> smallBlinds;
    // The buy-in levels of the sit-and-go and spin-and-win panels, in slider order.
    std::vector<SitNGoOption> sitNGoOptions;
    std::vector<SpinNWinOption> allSpinNWinOption;

    // The room code keeps a blind's position in two decimal digits.
    static constexpr std::size_t MAX_BLINDS = 100;
    // A panel's slider over more levels than this could not be told apart by a player.
    static constexpr std::size_t MAX_OPTIONS = 20;

    // Reads and checks the table: at least one blind, at most MAX_BLINDS, each positive, finite
    // and above the one before it; one to MAX_OPTIONS levels per tournament mode, each with a
    // positive small blind and a buy-in of at least one big blind, the buy-ins ascending.
    static engine::Result<LobbyContent> Load(std::string_view fileName = "lobby.json");
    static engine::Result<LobbyContent> FromJson(const nlohmann::json& table, std::string_view fileName);
};

}  // namespace lobby
