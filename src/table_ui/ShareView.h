#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/Controller.h"
#include "engine/Scene.h"

namespace table_ui {

// The device's share sheet: offers `text` under `subject` to the player's apps. On a desktop
// the text goes on the clipboard (a clipboard has no subject). True when it was shared.
using ShareSheet = std::function<bool(const std::string& subject, const std::string& text)>;

inline constexpr std::string_view SHARE_SUBJECT = "INVITATION TO PLAY";
inline constexpr std::string_view ROOM_CODE_SHARE_TEXT = "My private room code is : ";
// What the notice says once the share sheet took the text, and when it did not.
inline constexpr std::string_view SHARED_TEXT = "Copied";
inline constexpr std::string_view SHARE_FAILED_TEXT = "Could Not Copy";
// The tag of an empty seat's invite sign ("PlayerPlus").
inline constexpr int TAG_PLAYER_PLUS = 1;

// The text that shares a private room's code.
std::string RoomCodeShareText(std::string_view roomCode);

// Shares through `share` and says on `notice` (a strip with the label "Text", shown for a
// moment) whether the text was shared. Without a share sheet it only logs.
void ShareAndSay(const ShareSheet& share, const std::string& subject, const std::string& text, engine::Node* notice);

// The share screen of a private table: its room code, as a friend types it to join, and a button
// that shares it. The root is a table popup (CreateTablePopup): each time it is shown it plays
// its opening effect and shows the current room's code.
class ShareView final : public engine::Behaviour {
public:
    engine::Label* text_roomID = nullptr;
    engine::Button* button_Share = nullptr;
    // Says whether the code was shared.
    engine::Node* notice = nullptr;
    // The current room's name, which is its code.
    std::function<std::string()> roomName;
    ShareSheet share;

    // Builds the view under `parent`, hidden.
    static ShareView& Create(engine::Node& parent);

    void OnEnable() override;
    void SetText_RoomID();
    void OnClick_Share();
};

// Inviting from an empty seat: a press on an invite sign (a button tagged TAG_PLAYER_PLUS
// anywhere under this node) shares the app's store page.
class ShareGame final : public engine::Behaviour {
public:
    // The app's store page (a deployment setting); empty shares nothing.
    std::string storePage;
    ShareSheet share;
    engine::Node* notice = nullptr;

    void Start() override;
    void Share();
};

}  // namespace table_ui
