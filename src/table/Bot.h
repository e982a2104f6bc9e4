#pragma once

#include "engine/Routine.h"
#include "engine/Scene.h"

namespace table {

class Player;

// The computer player of a seat. It runs on the master only, when its seat has the turn.
class Bot : public engine::Behaviour {
public:
    Player* player = nullptr;

    void Awake() override;

    void WaitAndMakeMove();
    void MakeMove();
    void Move_CC_Round_NONE();
    void Move_CC_Round_FLOP();
    void Move_CC_Round_TURN();
    void Move_CC_Round_RIVER();
    void RaiseOrAllIn(int minRaiseMultiplier, int maxRaiseMultiplier);
    void CheckOrCall();
    void CheckOrFold();

private:
    engine::Routine WaitAndMakeMove_();
    void MadeHandOnTurnOrRiver(int t);
    // r: a whole number from 0 to 99.
    int DrawPercent();
};

}  // namespace table
