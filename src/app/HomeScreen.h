#pragma once

#include <functional>
#include <string>

#include "engine/App.h"
#include "lobby/HomeView.h"
#include "lobby/LobbyContent.h"

namespace app {

// What the home screen's buttons and lines reach outside the lobby.
struct HomeActions {
    lobby::LobbyLinks lobby;
    lobby::HomeLinks home;
    // The line under the menu: a status, or why the player came back from a table.
    std::function<std::string()> messageLine;
};

// The home screen "Home": the felt and title, the home view (the player's header, the menu of
// table kinds under "Home/Menu" and the option panels) and the message line "Home/Message".
void BuildHomeScreen(engine::App& app, const lobby::LobbyContent& content, HomeActions actions);

}  // namespace app
