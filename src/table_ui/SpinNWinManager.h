#pragma once

#include "engine/Controller.h"
#include "engine/Scene.h"
#include "lobby/Spinner_SpinAndWin.h"
#include "lobby/TournamentContent.h"

namespace table_ui {

// The spin-and-win wheel of the table screen and its side panel. The master picks the result
// when the third peer is seated; every peer, on the result, fixes the prize (buy-in times the
// segment's multiplier) and runs its wheel; the master's wheel, once hidden, starts the first
// hand.
class SpinNWinManager : public engine::Controller<SpinNWinManager> {
public:
    lobby::Spinner_SpinAndWin* spinner_SpinAndWin = nullptr;
    engine::Node* panel_SpinNWin = nullptr;
    // The wheel and its segments' multipliers.
    lobby::TournamentContent content;

    // Shows and starts the wheel.
    void OpenSpin();
    void Spin();
    void OnClick_MainMenu();
    // The wheel's result from the master. Only the first counts: the prize is fixed by it, and a
    // repeated result (or another one) changes neither the prize nor the wheel.
    void SetTarget(int targetIndex);
    // The master's start of the tournament: it picks the result and sends it, once.
    void PickForMasterClient();

    // A peer whose wheel is over and that is master (or became master after its wheel was over,
    // the master before it gone with its wheel still running) says the wheel stopped.
    void Update(float deltaTime) override;

    // Whether a result has arrived, and how many later ones were ignored.
    bool ResultKnown() const { return resultKnown_; }
    int ignoredResults = 0;

private:
    void OnWheelHidden();
    bool resultKnown_ = false;
    bool picked_ = false;
    bool stopSent_ = false;
};

}  // namespace table_ui
