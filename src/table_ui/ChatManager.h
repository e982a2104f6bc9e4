#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Controller.h"
#include "engine/Result.h"
#include "table_ui/ChatView.h"

namespace table_ui {

enum class ChatTab { TEXT, EMOJI };

// The table's chat: the chat button on the table, the chat window with its two tabs (typed and
// preset lines, and a grid of emoji), and the lines that travel to every peer in the room.
class ChatManager : public engine::Controller<ChatManager> {
public:
    static constexpr float SCALE_SECONDS = 0.3f;
    // Between the sender's user name and the line on the wire.
    static constexpr std::string_view NAME_SEPARATOR = " : ";
    // The preset buttons are laid out two to a row in four rows.
    static constexpr std::size_t MAX_PRESET_MESSAGES = 8;
    static constexpr const char* CONTENT_FILE = "chat.json";
    // Lines sent and not yet seen coming back, at most.
    static constexpr std::size_t MAX_PENDING_OWN_LINES = 16;
    // How long another player's line shows in a bubble over the sender's seat.
    static constexpr double BUBBLE_SECONDS = 4;
    static constexpr engine::Vec2 BUBBLE_SIZE{190, 64};

    // Builds the chat button and the chat window (hidden, text tab shown) under `parent`, a
    // screen-sized node centred on the screen, with one button per preset line. The emoji tab
    // is left empty for the emoji buttons (EmojiManager::CreateEmojiButtons).
    static ChatManager& Create(engine::Node& parent, std::string name, std::vector<std::string> presetMessages);

    // The preset lines from a content file: {"presetMessages": [text, ...]}, one to
    // MAX_PRESET_MESSAGES lines, none of them blank.
    static engine::Result<std::vector<std::string>> ParsePresetMessages(std::string_view json,
                                                                        std::string_view fileName);
    static engine::Result<std::vector<std::string>> LoadPresetMessages(const std::string& path);

    ChatView* chatView = nullptr;
    std::vector<std::string> presetMessages;
    engine::Node* panel_Chat = nullptr;  // the chat window
    // The dimming behind the open window, shown and faded with it.
    engine::Picture* image_Dim = nullptr;
    engine::Node* panel_TextChat = nullptr;
    engine::Node* panel_EmojiChat = nullptr;
    engine::Button* button_Chat = nullptr;
    engine::Button* button_TextChat = nullptr;
    engine::Button* button_EmojiChat = nullptr;
    engine::Button* button_CloseChat = nullptr;
    // The mark on the chat button: lines from others arrived since the window was last open.
    engine::Picture* image_Unread = nullptr;

    void OnClick_Chat();
    // Pops the chat window open from nothing.
    void OpenChat();
    // Shrinks the chat window to nothing, then switches it off.
    void CloseChat();
    void OnClick_TextChat();
    void OnClick_EmojiChat();
    // Sends a line to every peer, the local user's name in front.
    void SendChatMessage(const std::string& message);
    // Shows a line that arrived. The local player's own lines come back through the server in
    // the order they were sent; those are told apart by their text, since a line carries its
    // sender's name only as text that any peer could write.
    void CreateChatMessage(const std::string& message);

    // Whether the window is shown (or on its way to being shown).
    bool IsChatOpen() const { return open_; }
    bool HasUnread() const { return image_Unread != nullptr && image_Unread->ActiveSelf(); }
    // The bubble shown over a seat, or null.
    engine::Picture* BubbleOf(int seatIndex) const;
    ChatTab ShownTab() const { return tab_; }

private:
    void ShowTab(ChatTab tab);
    // Shows `line` briefly over the seat whose holder's name it bears, if one seat bears it.
    void ShowBubble(const std::string& line);
    struct Bubble {
        int seat;
        engine::Picture* picture;
    };
    std::vector<Bubble> bubbles_;
    bool open_ = false;
    ChatTab tab_ = ChatTab::TEXT;
    std::deque<std::string> pendingOwnLines_;
};

}  // namespace table_ui
