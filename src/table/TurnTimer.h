#pragma once

#include <cstdint>

#include "engine/Routine.h"
#include "engine/Scene.h"

namespace table {

// The turn clock: shown at the seat whose turn it is, it counts the turn's seconds; only the
// master's clock folds a seat whose time runs out. On a screen it counts each frame, which also
// draws its arc. Without an arc (a table nobody watches, such as the house dealer's) it needs no
// frames: a timed routine wakes it at each whole second and at the turn's end.
class TurnTimer : public engine::Behaviour {
public:
    explicit TurnTimer(float totalTurnTime) : time_totalTurnTime(totalTurnTime) {}

    float time_totalTurnTime;
    // Brought up to date at every frame on a screen, and at each of the clock's own wakes
    // without one.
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

private:
    // Adds `deltaTime` to the turn's time and does what is due: the master publishes each whole
    // second, the arc follows, and reaching the turn's length ends it. Returns whether it ended.
    bool Count(float deltaTime);
    engine::Routine CountWithoutFrames_(std::uint64_t turn);

    bool framed_ = true;
    engine::RoutineHandle counting_;
    // Numbers the turns, so that a counting routine knows when its turn was replaced.
    std::uint64_t turn_ = 0;
};

}  // namespace table
