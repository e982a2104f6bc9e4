#include "table/TurnTimer.h"

#include "table/GameManager.h"
#include "table/PlayersManager.h"
#include "table/TableNetwork.h"

namespace table {

void TurnTimer::Awake() {
    arc = node().FindAs<engine::Picture>("Arc");
    node().SetActive(false);
}

bool TurnTimer::IsShown() const { return node().ActiveSelf(); }

void TurnTimer::StartTurnTimer() {
    node().SetActive(true);
    time_elapsedTurnTime = 0;
    marker_1second = 1;
    if (arc) arc->fillAmount = 0;
    SetTurnTimerPosition();
}

void TurnTimer::StopTurnTimer() { node().SetActive(false); }

void TurnTimer::SetTurnTimerPosition() {
    auto* players = PlayersManager::Instance();
    const Player* turn = players ? players->GetCurrentTurnPlayer() : nullptr;
    if (turn) node().SetWorldPosition(turn->GetAvatarPosition());
}

void TurnTimer::Update(float deltaTime) {
    if (time_elapsedTurnTime >= time_totalTurnTime) {
        StopTurnTimer();
        return;
    }
    time_elapsedTurnTime += deltaTime;
    if (marker_1second < time_elapsedTurnTime) {
        marker_1second += 1;
        auto* network = TableNetwork::Instance();
        if (network && network->IsMasterClient()) network->PublishElapsedTurnTime(static_cast<int>(marker_1second));
    }
    if (arc) arc->fillAmount = time_elapsedTurnTime / time_totalTurnTime;
    // Reaching the turn's length exactly counts as running out: otherwise a clock whose frames
    // add up to the length exactly would hide on the next frame without folding the seat.
    if (time_elapsedTurnTime >= time_totalTurnTime) {
        if (auto* game = GameManager::Instance()) game->TimerOver();
    }
}

}  // namespace table
