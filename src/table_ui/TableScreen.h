#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Geometry.h"
#include "engine/Random.h"
#include "engine/Result.h"
#include "lobby/TournamentContent.h"
#include "platform/RoomClient.h"
#include "table_ui/ShareView.h"

namespace table_ui {

// The layout data of the table screen (content/table.json).
struct TableContent {
    // The length of one turn.
    float turnSeconds = 20;
    // The names computer seats show, by on-screen position.
    std::vector<std::string> seatNames;
    // Seat positions in on-screen order for 3, 5 and 9 seats.
    std::map<int, std::vector<engine::Vec2>> layouts;
    engine::Vec2 potPosition{0, 270};
    engine::Vec2 dealerPosition{0, 700};
    float communityCardsY = 120;
    float communityCardsSpacing = 112;
    float communityCardsScale = 0.1f;
    std::vector<std::string> dealerLines;
    // The chat window's preset lines (chat.json).
    std::vector<std::string> presetMessages;
    // The blind countdown and the prize wheel of the tournament tables (tournament.json).
    lobby::TournamentContent tournament;

    static engine::Result<TableContent> Load();
};

struct TableScreenOptions {
    // The generator of the master's draw; null means the cryptographic one (the product).
    engine::RandomSource* dealRandom = nullptr;
    // What the share button of a private table and the invite signs of the empty seats share
    // with; empty only logs.
    ShareSheet share{};
    // The app's store page, which an empty seat's invite shares (a deployment setting).
    std::string storePage{};
};

// Builds the table screen "GameScene" for the current table choice: the six seat layouts, the
// pot, the turn clock, the cards, the controls and the feedback, and the controllers that run
// the hand. The room client is the session the table's messages travel on.
void BuildTableScreen(engine::App& app, platform::RoomClient& client, const TableContent& content,
                      TableScreenOptions options = {});

}  // namespace table_ui
