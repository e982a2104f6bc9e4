#include "table_ui/UIManager_SNG.h"

#include "engine/Log.h"
#include "lobby/PlayerSelection.h"
#include "table/TableSession.h"

namespace table_ui {

void UIManager_SNG::Start() {
    // The dialog shows from the table's start until the tournament begins.
    const auto* selection = lobby::PlayerSelection::Instance();
    const bool tournament = selection != nullptr && selection->gameMode != lobby::GameMode::NORMAL;
    if (dialog_waitingForPlayers != nullptr && !started_) dialog_waitingForPlayers->SetActive(tournament);
}

void UIManager_SNG::OnClick_MainMenu() {
    engine::Log::Info("session", "Left 3");
    if (auto* session = table::TableSession::Instance()) session->LeaveRoom();
}

void UIManager_SNG::ShowPanel_Winner() {
    if (panel_Winner) panel_Winner->SetActive(true);
}

void UIManager_SNG::Hide_Dialog_WaitingForPlayers() {
    started_ = true;
    if (dialog_waitingForPlayers) dialog_waitingForPlayers->SetActive(false);
}

}  // namespace table_ui
