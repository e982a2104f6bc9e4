#include "table_ui/ShareView.h"

#include <vector>

#include "engine/Log.h"
#include "table_ui/Layout.h"
#include "table_ui/TablePopup.h"

namespace table_ui {
namespace {

constexpr engine::Vec2 kPanelSize{860, 640};

engine::Label& Text(engine::Node& parent, const std::string& name, const std::string& text, engine::Vec2 at,
                    engine::Vec2 size, float fontSize, bool bold = false) {
    auto& label = parent.Create<engine::Label>(name);
    label.text = text;
    label.anchoredPosition = at;
    label.size = size;
    label.fontSize = fontSize;
    label.bold = bold;
    label.sortingOrder = SORTING_ORDER_POPUP + 3;
    return label;
}

void CollectInviteSigns(engine::Node& node, std::vector<engine::Button*>& found) {
    if (node.tag == TAG_PLAYER_PLUS) {
        if (auto* button = dynamic_cast<engine::Button*>(&node)) found.push_back(button);
    }
    for (std::size_t i = 0; i < node.Children().size(); ++i) CollectInviteSigns(*node.Child(i), found);
}

}  // namespace

std::string RoomCodeShareText(std::string_view roomCode) {
    return std::string(ROOM_CODE_SHARE_TEXT) + std::string(roomCode);
}

void ShareAndSay(const ShareSheet& share, const std::string& subject, const std::string& text, engine::Node* notice) {
    if (!share) {
        engine::Log::Info(LOG_SUBSYSTEM, "no share sheet to share with");
        return;
    }
    const bool shared = share(subject, text);
    if (notice == nullptr) return;
    if (auto* label = notice->FindAs<engine::Label>("Text")) {
        label->text = std::string(shared ? SHARED_TEXT : SHARE_FAILED_TEXT);
    }
    // Shown again from the start when a second share comes while it is up.
    notice->SetActive(false);
    notice->SetActive(true);
}

// ---- ShareView ----

ShareView& ShareView::Create(engine::Node& parent) {
    TablePopup popup = CreateTablePopup(parent, "ShareView", kPanelSize);
    engine::Picture& sub = *popup.subPanel;
    Text(sub, "Title", "INVITE FRIENDS", {0, 220}, {700, 80}, 52, true);
    Text(sub, "Hint", "Friends join this table with its room code", {0, 130}, {760, 56}, 32);
    auto& code = Text(sub, "text_roomID", "", {0, 20}, {780, 110}, 72, true);
    code.color = {1.0f, 0.86f, 0.45f, 1};
    auto& button = sub.Create<engine::Button>("button_Share");
    button.pictureId = "ui/button";
    button.anchoredPosition = {0, -170};
    button.size = {360, 120};
    button.sortingOrder = SORTING_ORDER_POPUP + 2;
    Text(button, "Text", "SHARE", {0, 0}, {360, 120}, 40, true);
    auto& view = popup.root->AddBehaviour<ShareView>();
    view.text_roomID = &code;
    view.button_Share = &button;
    ShareView* self = &view;
    button.AddListener([self] { self->OnClick_Share(); });
    return view;
}

void ShareView::OnEnable() { SetText_RoomID(); }

void ShareView::SetText_RoomID() {
    if (text_roomID != nullptr) text_roomID->text = roomName ? roomName() : std::string();
}

void ShareView::OnClick_Share() {
    const std::string code = roomName ? roomName() : std::string();
    if (code.empty()) return;
    ShareAndSay(share, std::string(SHARE_SUBJECT), RoomCodeShareText(code), notice);
}

// ---- ShareGame ----

void ShareGame::Start() {
    std::vector<engine::Button*> signs;
    CollectInviteSigns(node(), signs);
    for (engine::Button* sign : signs) sign->AddListener([this] { Share(); });
}

void ShareGame::Share() {
    if (storePage.empty()) {
        engine::Log::Info(LOG_SUBSYSTEM, "no store page is set to invite with");
        return;
    }
    ShareAndSay(share, std::string(SHARE_SUBJECT), storePage, notice);
}

}  // namespace table_ui
