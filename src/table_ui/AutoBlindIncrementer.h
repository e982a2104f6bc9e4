#pragma once

#include <string>

#include "engine/Controller.h"
#include "engine/Routine.h"
#include "engine/Scene.h"

namespace table_ui {

// The blind countdown of a tournament table: from the first hand on, every peer counts down
// `timeIntervalForNextBlind` seconds, and when its count reaches 0 the master doubles the small
// blind for everyone ("RPC_IncrementBlindsOnNetwork"). The others' counts are for show.
class AutoBlindIncrementer : public engine::Controller<AutoBlindIncrementer> {
public:
    engine::Node* panel_AutoBlindIncrementer = nullptr;
    int timeIntervalForNextBlind = 120;
    int secondsRemaining = 0;
    engine::Label* text_SecondsRemaining = nullptr;
    engine::Label* text_NextBlinds = nullptr;

    // Starts the countdown; a countdown already running goes on as it is.
    void StartIncrementBlindTimer();
    // Shows the blinds of the next increase: twice the small blind of the next hand, "/", twice
    // its big blind, as plain numbers.
    void UpdateTexts();
    bool IsCounting() const { return static_cast<bool>(countdown_); }

    // The next-blinds text for the table's blinds now.
    static std::string NextBlindsText(float smallBlind, float bigBlind);

private:
    engine::Routine CountDown_();
    void ShowSeconds();
    engine::RoutineHandle countdown_;
};

}  // namespace table_ui
