#include "table/TurnTimer.h"

#include <algorithm>

#include "engine/App.h"
#include "table/GameManager.h"
#include "table/PlayersManager.h"
#include "table/TableNetwork.h"

namespace table {

void TurnTimer::Awake() {
    arc = node().FindAs<engine::Picture>("Arc");
    framed_ = arc != nullptr;
    node().SetActive(false);
}

bool TurnTimer::IsShown() const { return node().ActiveSelf(); }

void TurnTimer::StartTurnTimer() {
    node().SetActive(true);
    time_elapsedTurnTime = 0;
    marker_1second = 1;
    if (arc) arc->fillAmount = 0;
    SetTurnTimerPosition();
    ++turn_;
    if (!framed_) {
        StopRoutine(counting_);
        counting_ = StartRoutine(CountWithoutFrames_(turn_));
    }
}

// Hiding the node also stops the counting routine.
void TurnTimer::StopTurnTimer() { node().SetActive(false); }

void TurnTimer::SetTurnTimerPosition() {
    auto* players = PlayersManager::Instance();
    const Player* turn = players ? players->GetCurrentTurnPlayer() : nullptr;
    if (turn) node().SetWorldPosition(turn->GetAvatarPosition());
}

void TurnTimer::Update(float deltaTime) {
    if (!framed_) {
        // The clock counts from its routine; it has nothing to do on each frame.
        Behaviour::Update(deltaTime);
        return;
    }
    if (time_elapsedTurnTime >= time_totalTurnTime) {
        StopTurnTimer();
        return;
    }
    Count(deltaTime);
}

bool TurnTimer::Count(float deltaTime) {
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
        return true;
    }
    return false;
}

// The frames' counting of game time since the clock started, done only at the frames where it
// changes something: a second is published on the first frame past it, and the turn ends on the
// first frame at its length.
engine::Routine TurnTimer::CountWithoutFrames_(std::uint64_t turn) {
    double counted = app().Time();
    while (true) {
        const float toSecond = marker_1second - time_elapsedTurnTime;
        const float toEnd = time_totalTurnTime - time_elapsedTurnTime;
        const float wait = std::min(toSecond, toEnd);
        if (wait > 0) {
            co_await engine::Wait(wait);
        } else {
            co_await engine::NextFrame();
        }
        if (time_elapsedTurnTime >= time_totalTurnTime) {
            // Set to its end from outside (a master's word on the turn): hidden, as on a frame.
            StopTurnTimer();
            co_return;
        }
        const double now = app().Time();
        const bool over = Count(static_cast<float>(now - counted));
        counted = now;
        if (turn != turn_) co_return;  // the clock ran out into the next turn, which has its own
        if (over) break;
    }
    // As on a screen, a clock that ran out and was not started again hides on the next frame.
    co_await engine::NextFrame();
    if (turn == turn_ && time_elapsedTurnTime >= time_totalTurnTime) StopTurnTimer();
}

}  // namespace table
