#pragma once

#include "engine/Scene.h"

namespace table {

// The turn clock: shown at the seat whose turn it is, it counts the turn's seconds each frame;
// only the master's clock folds a seat whose time runs out.
class TurnTimer : public engine::Behaviour {
public:
    explicit TurnTimer(float totalTurnTime) : time_totalTurnTime(totalTurnTime) {}

    float time_totalTurnTime;
    float time_elapsedTurnTime = 0;
    float marker_1second = 1;

    void Awake() override;
    void Update(float deltaTime) override;

    void StartTurnTimer();
    void StopTurnTimer();
    void SetTurnTimerPosition();
    bool IsShown() const;

    // The clock arc's fill, from 0 at the turn's start to 1 when it runs out.
    engine::Picture* arc = nullptr;
};

}  // namespace table
