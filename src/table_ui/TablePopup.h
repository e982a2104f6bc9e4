#pragma once

#include <string>

#include "engine/Scene.h"
#include "ui/PanelEffect.h"

namespace table_ui {

// The popups of the table screen draw above the seats, the cards and the bars.
inline constexpr int SORTING_ORDER_POPUP = 40;
// A notice about what a popup did draws above the popups.
inline constexpr int SORTING_ORDER_NOTICE = 46;

// The parts of a popup: its root (shown to open it), the content panel and its close button.
struct TablePopup {
    engine::Node* root = nullptr;
    engine::Picture* subPanel = nullptr;
    engine::Button* btnClose = nullptr;
    ui::PanelEffect* effect = nullptr;
};

// A popup of the Effect2 style over the table: the table above the controls band dims and takes
// no presses, the content panel of `size` pops up with its close button, and the bars at the
// bottom stay live for a turn that comes up meanwhile. Hidden until its root is shown.
TablePopup CreateTablePopup(engine::Node& parent, const std::string& name, engine::Vec2 size);

// A strip that pops up with `text` for a moment each time it is shown (ui::SinglePanelEffect);
// its label is the child "Text".
engine::Picture& CreateTableNotice(engine::Node& parent, const std::string& name);

}  // namespace table_ui
