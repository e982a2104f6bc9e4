/*
 * Builds a hidden, dimmed dialog over the whole layout and acts on its two answers. Yes hands over
 * to the onLeaveRoom callback and leaves the panel showing, while No only hides it. The leaving_
 * flag blocks further Yes presses until OnEnable clears it.
 */
#include "table_ui/Panel_LeaveTable.h"

#include "engine/Log.h"
#include "table_ui/Layout.h"

namespace table_ui {

Panel_LeaveTable& Panel_LeaveTable::Create(engine::Node& parent, std::string name) {
    auto& panel = parent.Create<engine::Picture>(std::move(name));
    panel.pictureId = "ui/dim";
    panel.size = LAYOUT_SIZE;
    panel.color = {0, 0, 0, 0.6f};
    // The dimming takes order 30, the box 31 and the question and buttons 32, so each layer draws
    // over the one before it.
    panel.sortingOrder = 30;
    panel.SetActive(false);

    auto& box = panel.Create<engine::Picture>("Box");
    box.pictureId = "ui/panel";
    box.size = {820, 460};
    box.sortingOrder = 31;
    auto& question = box.Create<engine::Label>("text_Question");
    question.text = "Leave the table?";
    question.anchoredPosition = {0, 100};
    question.size = {740, 120};
    question.fontSize = 48;
    question.bold = true;
    question.sortingOrder = 32;
    auto& yes = box.Create<engine::Button>("button_Yes");
    yes.pictureId = "ui/button_yes";
    yes.anchoredPosition = {-190, -110};
    yes.size = {300, 120};
    yes.sortingOrder = 32;
    auto& no = box.Create<engine::Button>("button_No");
    no.pictureId = "ui/button_no";
    no.anchoredPosition = {190, -110};
    no.size = {300, 120};
    no.sortingOrder = 32;

    auto& confirmation = panel.AddBehaviour<Panel_LeaveTable>();
    confirmation.button_Yes = &yes;
    confirmation.button_No = &no;
    Panel_LeaveTable* self = &confirmation;
    yes.AddListener([self] { self->OnClick_Yes(); });
    no.AddListener([self] { self->OnClick_No(); });
    return confirmation;
}

void Panel_LeaveTable::OnEnable() {
    leaving_ = false;
}

void Panel_LeaveTable::OnClick_Yes() {
    if (leaving_) return;
    // Set before the callback runs, so a second press that arrives during the leave is already
    // ignored.
    leaving_ = true;
    if (onLeaveRoom) {
        onLeaveRoom();
    } else {
        engine::Log::Warning(LOG_SUBSYSTEM, "leave table pressed with no room session to leave");
    }
}

void Panel_LeaveTable::OnClick_No() {
    node().SetActive(false);
}

}  // namespace table_ui
