#pragma once

#include <functional>
#include <string>

#include "engine/Scene.h"

namespace table_ui {

// The confirmation of leaving the table.
class Panel_LeaveTable : public engine::Behaviour {
public:
    // Builds the panel under `parent`, hidden, with its Yes and No buttons wired.
    static Panel_LeaveTable& Create(engine::Node& parent, std::string name);

    engine::Button* button_Yes = nullptr;
    engine::Button* button_No = nullptr;
    // Leaves the room and returns to "Home"; the room session sets it.
    std::function<void()> onLeaveRoom;

    void OnClick_Yes();
    void OnClick_No();

    void OnEnable() override;

private:
    // Yes leaves once per showing of the panel, so a double press does not leave twice.
    bool leaving_ = false;
};

}  // namespace table_ui
