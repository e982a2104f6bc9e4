#pragma once

#include <functional>
#include <string>

#include "engine/App.h"
#include "lobby/GameType.h"

namespace app {

// What the home screen's buttons do.
struct HomeActions {
    std::function<void(lobby::GameType gameType, int seats)> quickPlay;
    std::function<void()> quit;
    // A private table for a friend to join by its room code, and joining one by code.
    std::function<void(lobby::GameType gameType, int seats)> privateTable;
    std::function<void(const std::string& roomCode)> joinByCode;
    // The player's name and chips, and the line under the title (a status or why the player
    // came back from a table).
    std::function<std::string()> playerLine;
    std::function<std::string()> messageLine;
};

// The minimal home screen "Home" until the full lobby exists: the title and the quick-play
// choices (Texas hold'em or Omaha, five or nine seats), and quit. Its buttons are
// "Home/Menu/TEXAS_5", "Home/Menu/TEXAS_9", "Home/Menu/OMAHA_5", "Home/Menu/OMAHA_9" and
// "Home/Menu/QUIT".
void BuildHomeScreen(engine::App& app, HomeActions actions);

}  // namespace app
