/*
 * Builds the leave-table menu and moves it in and out of the left screen edge. The menu button
 * slides it in, the close button slides it out, and the leave button slides it out and switches on
 * the confirmation panel, where the matter is then decided. Nothing here leaves the table by
 * itself.
 */
#include "table_ui/Canvas_LeaveTable.h"

#include "engine/App.h"
#include "engine/Log.h"
#include "table_ui/Layout.h"

namespace table_ui {

Canvas_LeaveTable& Canvas_LeaveTable::Create(engine::Node& parent, std::string name) {
    auto& root = parent.Create(std::move(name));
    root.size = LAYOUT_SIZE;

    auto& menuButton = root.Create<engine::Button>("button_LeaveTableOptions");
    menuButton.pictureId = "ui/button_menu";
    menuButton.anchor = {0, 1};
    menuButton.anchoredPosition = {80, -90};
    menuButton.size = {110, 110};
    menuButton.sortingOrder = 25;

    // Anchored to the left edge: x 0 lies flush with it, x -700 (its width) just outside.
    auto& menu = root.Create<engine::Picture>("panel_LeaveOptions");
    menu.pictureId = "ui/side_menu";
    menu.anchor = {0, 0.5f};
    menu.pivot = {0, 0.5f};
    // The width is taken from the closed position, -(-700) = 700, so changing CLOSED_X still
    // leaves the closed menu just off the screen.
    menu.size = {-CLOSED_X, LAYOUT_SIZE.y};
    menu.anchoredPosition = {CLOSED_X, 0};
    menu.sortingOrder = 26;
    auto& close = menu.Create<engine::Button>("button_Close");
    close.pictureId = "ui/button_close";
    close.anchor = {1, 1};
    close.anchoredPosition = {-80, -90};
    close.size = {100, 100};
    close.sortingOrder = 27;
    auto& leave = menu.Create<engine::Button>("button_LeaveTable");
    leave.pictureId = "ui/button_leave_table";
    leave.anchoredPosition = {0, 500};
    leave.size = {560, 130};
    leave.sortingOrder = 27;
    auto& leaveText = leave.Create<engine::Label>("text_LeaveTable");
    leaveText.text = "Leave Table";
    leaveText.size = leave.size;
    leaveText.fontSize = 44;
    leaveText.sortingOrder = 28;

    // The confirmation hangs under the root, not under the menu, so it stays in place when the
    // menu slides away.
    Panel_LeaveTable& confirmation = Panel_LeaveTable::Create(root, "Panel_LeaveTable");

    auto& canvas = root.AddBehaviour<Canvas_LeaveTable>();
    canvas.button_LeaveTableOptions = &menuButton;
    canvas.panel_LeaveOptions = &menu;
    canvas.panel_LeaveTable = &confirmation;
    Canvas_LeaveTable* self = &canvas;
    menuButton.AddListener([self] { self->OnClick_Open_LeaveTableOptions(); });
    close.AddListener([self] { self->OnClick_Close_LeaveTableOptions(); });
    leave.AddListener([self] { self->OnClick_LeaveTable(); });
    return canvas;
}

void Canvas_LeaveTable::SlideTo(float x) {
    auto& tweens = app().GetTweens();
    // Ends a slide still under way, so a quick open and close don't pull the menu both ways; the
    // new slide starts from wherever the menu is now.
    tweens.Kill(*panel_LeaveOptions);
    tweens.AnchoredMove(*panel_LeaveOptions, {x, panel_LeaveOptions->anchoredPosition.y}, SLIDE_SECONDS);
}

void Canvas_LeaveTable::OnClick_Open_LeaveTableOptions() {
    SlideTo(OPEN_X);
}

void Canvas_LeaveTable::OnClick_Close_LeaveTableOptions() {
    engine::Log::Info(LOG_SUBSYSTEM, "here");
    SlideTo(CLOSED_X);
}

void Canvas_LeaveTable::OnClick_LeaveTable() {
    OnClick_Close_LeaveTableOptions();
    panel_LeaveTable->node().SetActive(true);
}

}  // namespace table_ui
