#pragma once

#include <string>

#include "engine/Scene.h"

namespace table_ui {

// The name of the winning hand, shown at the showdown.
class WinningHandDisplay : public engine::Behaviour {
public:
    // Builds the label under `parent`, hidden.
    static WinningHandDisplay& Create(engine::Node& parent, std::string name);

    engine::Label* text_winningHand = nullptr;

    void Show(std::string hand);
    void Hide();
};

}  // namespace table_ui
