/*
 * Counts up frame time while the local seat may act, then clicks a table button found by its scene
 * path.
 */
#include "app/AutoPlayer.h"

#include "engine/App.h"
#include "table/GameManager.h"
#include "table_ui/Panel_PlayerControls.h"

namespace app {

void AutoPlayer::Update(float deltaTime) {
    auto* game = table::GameManager::Instance();
    auto* controls = table_ui::Panel_PlayerControls::Instance();
    const bool myTurn = game != nullptr && controls != nullptr && game->isRoundInProgress && game->HasSeat() &&
                        game->currentTurnIndex == game->MySeat() && controls->IsActiveBarShown();
    if (!myTurn) {
        // Reset between turns, so time left over from one turn never shortens the next wait.
        waited_ = 0;
        return;
    }
    waited_ += deltaTime;
    if (waited_ < THINK_SECONDS) return;
    waited_ = 0;
    auto press = [this](const char* path) {
        auto* button = app().FindAs<engine::Button>(path);
        return button != nullptr && button->Click();
    };
    // CALL is tried only when CHECK is missing or its Click returns false.
    press("GameScene/PlayerControls/Active/CHECK") || press("GameScene/PlayerControls/Active/CALL");
}

}  // namespace app
