#pragma once

#include <string>

#include "engine/Controller.h"
#include "engine/Scene.h"

namespace table_ui {

// The spin-and-win side panel's labels: the blind countdown and the next blinds.
class UIManager_SpinNWin : public engine::Controller<UIManager_SpinNWin> {
public:
    engine::Label* text_Timer = nullptr;
    engine::Label* text_NextBlind = nullptr;
    // The prize once the wheel has named it.
    engine::Label* text_Prize = nullptr;

    void SetText_NextBlind(const std::string& text) {
        if (text_NextBlind) text_NextBlind->text = text;
    }
    void SetText_Timer(const std::string& text) {
        if (text_Timer) text_Timer->text = text;
    }
};

}  // namespace table_ui
