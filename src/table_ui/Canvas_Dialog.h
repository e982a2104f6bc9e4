#pragma once

#include <string>

#include "engine/Controller.h"

namespace table_ui {

// Centre-screen notices: the countdown to the next round and the winning player's line.
class Canvas_Dialog : public engine::Controller<Canvas_Dialog> {
public:
    static constexpr const char* COUNTDOWN_TEXT = "NEXT ROUND STARTING IN...";
    static constexpr int COUNTDOWN_FROM = 10;

    // Builds both containers under `parent`, hidden.
    static Canvas_Dialog& Create(engine::Node& parent, std::string name);

    engine::Node* Container_StartRoundCountdown = nullptr;
    engine::Label* text_StartRoundCountdown = nullptr;
    engine::Node* Container_WinningPlayer = nullptr;
    engine::Label* text_WinningPlayer = nullptr;

    // Counts 9 down to 0, one number a second, then hides both containers a second later.
    void ShowNextRoundCountDown();
    // Shows the winning-player container with `text`; the seat index is not used.
    void ShowWinningPlayer(int playerIndex, std::string text);

private:
    engine::Routine CountDown();
    engine::RoutineHandle countdown_;
};

}  // namespace table_ui
