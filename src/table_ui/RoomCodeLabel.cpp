#include "table_ui/RoomCodeLabel.h"

namespace table_ui {

engine::Label& ShowRoomCode(engine::Node& screen, const std::string& code) {
    auto& label = screen.Create<engine::Label>("text_roomID");
    label.text = "ROOM CODE  " + code;
    // Beside the share button (top right) and clear of the menu button (top left): the gap
    // between them runs from x 145 to 875 of the 1080, and the table starts 80 below the top.
    label.anchor = {0.5f, 1};
    label.anchoredPosition = {-30, -54};
    label.size = {700, 48};
    label.fontSize = 32;
    label.bold = true;
    label.color = {1.0f, 0.86f, 0.45f, 1};
    label.sortingOrder = 25;
    return label;
}

}  // namespace table_ui
