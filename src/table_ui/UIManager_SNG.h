#pragma once

#include "engine/Controller.h"
#include "engine/Scene.h"

namespace table_ui {

// The tournament panels of the table screen: the dialog that waits for the table to fill, and the
// winner panel with its way back to the main menu.
class UIManager_SNG : public engine::Controller<UIManager_SNG> {
public:
    engine::Node* panel_Winner = nullptr;
    engine::Node* dialog_waitingForPlayers = nullptr;

    // Leaves the table for the main menu.
    void OnClick_MainMenu();
    void ShowPanel_Winner();
    // The tournament began (its first hand, or the wheel): nobody is waited for any more.
    void Hide_Dialog_WaitingForPlayers();
    void Start() override;

private:
    bool started_ = false;
};

}  // namespace table_ui
