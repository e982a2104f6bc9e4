#pragma once

#include <string>

#include "engine/Scene.h"
#include "table_ui/Panel_LeaveTable.h"

namespace table_ui {

// The leave-table side menu that slides in from the left edge, and its confirmation.
class Canvas_LeaveTable : public engine::Behaviour {
public:
    static constexpr float OPEN_X = 0;
    static constexpr float CLOSED_X = -700;
    static constexpr float SLIDE_SECONDS = 0.25f;

    // Builds the menu button, the side menu (closed) and the confirmation (hidden) under
    // `parent`, a screen-sized node centred on the screen.
    static Canvas_LeaveTable& Create(engine::Node& parent, std::string name);

    engine::Button* button_LeaveTableOptions = nullptr;
    engine::Node* panel_LeaveOptions = nullptr;
    Panel_LeaveTable* panel_LeaveTable = nullptr;

    void OnClick_Open_LeaveTableOptions();
    void OnClick_Close_LeaveTableOptions();
    void OnClick_LeaveTable();

private:
    void SlideTo(float x);
};

}  // namespace table_ui
