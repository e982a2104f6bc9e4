#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/Scene.h"

namespace table_ui {

// Who a chat line came from, as far as this peer knows: its own lines stand out.
enum class ChatLineSender { OTHER, LOCAL_PLAYER };

// The look of one chat line: each received line is made from it as a fresh text object.
struct ChatLineTemplate {
    float fontSize = 30;
    // The height of one row of text; a long line takes up to MAX_ROWS rows.
    float rowHeight = 40;
    engine::Color color{1, 1, 1, 1};
    // The local player's own lines stand out in this colour.
    engine::Color ownColor{0.98f, 0.84f, 0.38f, 1};
    int sortingOrder = 0;

    static constexpr int MAX_ROWS = 3;

    engine::Label& Instantiate(engine::Node& list, std::string name, float width) const;
    // How many rows `text` takes in a list `width` wide.
    int RowsFor(const std::string& text, float width) const;
};

// The text-chat tab of the chat window: the input field with its send button, the preset lines
// and the list of lines received while the table screen is open.
//
// Lines are added at the end of the list and never removed; the list shows the newest lines
// from its bottom edge up, and lines that no longer fit above them are switched off (they stay
// children of the list). The two scroll buttons beside the list bring older lines back into view
// and return to the newest; while the player reads older lines, new ones do not move the view.
class ChatView : public engine::Behaviour {
public:
    // Typed lines are cut to this many characters as they are typed.
    static constexpr std::size_t INPUT_CHARACTER_LIMIT = 100;
    static constexpr float LIST_PADDING = 14;
    // The column at the list's right edge that holds the scroll buttons.
    static constexpr float SCROLL_COLUMN = 84;
    // Lines moved by one press of a scroll button.
    static constexpr int SCROLL_LINES = 3;

    engine::TextInput* if_chatMessage = nullptr;
    engine::Node* parent_chatMessage = nullptr;
    ChatLineTemplate chatMessageTemplate;
    std::vector<engine::Button*> button_Presets;
    engine::Button* button_ScrollOlder = nullptr;
    engine::Button* button_ScrollNewer = nullptr;

    // Sends preset line `messageIndex` of the chat manager.
    void OnClick_Preset(int messageIndex);
    // Sends the typed line as typed, unless it is only white space, and clears the field.
    void OnClick_Send();
    // Adds one line at the end of the list.
    void CreateChatMessage(const std::string& message, ChatLineSender sender = ChatLineSender::OTHER);

    void OnClick_ScrollOlder();
    void OnClick_ScrollNewer();

    // The lines now in view, oldest first (for tests and the simulator).
    std::vector<const engine::Label*> VisibleLines() const;
    // How many of the newest lines are below the view.
    int ScrolledBack() const { return scrolledBack_; }
    // The width of one line in the list.
    float LineWidth() const;

private:
    void LayoutLines();
    int scrolledBack_ = 0;
    // The lines in view: indices into the list, first > last when none is.
    std::size_t shownFirst_ = 1;
    std::size_t shownLast_ = 0;
};

}  // namespace table_ui
