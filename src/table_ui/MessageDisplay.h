#pragma once

#include <string>

#include "engine/Controller.h"

namespace table_ui {

// The message strip that drops in from above the screen ("Starting Round...").
//
// Its two resting heights come from a camera that sees 10 units per half screen height: height
// 10 is the top edge, where the strip waits just out of sight, and 0.5 is just above the
// centre. In layout units (96 per camera unit) the strip's centre waits at HIDDEN_Y and shows at
// SHOWN_Y.
class MessageDisplay : public engine::Controller<MessageDisplay> {
public:
    static constexpr float LAYOUT_UNITS_PER_CAMERA_UNIT = 1920.0f / 2 / 10;
    static constexpr float STRIP_HEIGHT = 140;
    static constexpr float HIDDEN_Y = 10 * LAYOUT_UNITS_PER_CAMERA_UNIT + STRIP_HEIGHT / 2;
    static constexpr float SHOWN_Y = 0.5f * LAYOUT_UNITS_PER_CAMERA_UNIT;
    static constexpr float MOVE_SECONDS = 0.5f;

    // Builds the strip under `parent` (a screen-sized node centred on the screen), out of sight.
    static MessageDisplay& Create(engine::Node& parent, std::string name);

    engine::Label* text_Message = nullptr;

    // Drops the strip in with `message` and raises it again `hideAfterSeconds` after the call.
    void ShowMessageDialog(std::string message, float hideAfterSeconds);
    // Drops the strip in with an elastic overshoot; it stays until HideMessageDialog.
    void ShowMessageDialog(std::string message);
    void HideMessageDialog();

private:
    void DropIn(std::string message, engine::Ease ease);
    engine::RoutineHandle pendingHide_;
};

}  // namespace table_ui
