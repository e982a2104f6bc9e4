#pragma once

#include "engine/Scene.h"
#include "lobby/TournamentContent.h"

namespace table_ui {

// Builds the tournament parts of the table screen under `screen`: the blind countdown panel, the
// spin-and-win side panel and wheel, the waiting dialog, the main-menu button of the winner panel
// (`winnerPanel`), the table's TournamentBank and the controllers of all of them. On a cash table
// they stay hidden.
void BuildTournamentPanels(engine::Node& screen, engine::Node& winnerPanel, const lobby::TournamentContent& content);

}  // namespace table_ui
