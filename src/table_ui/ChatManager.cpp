/*
 * Builds the chat window and carries chat lines between this player, the network and the table. A
 * sent line gets the player's name in front, waits in a queue of own lines and goes to the
 * network; it is not drawn at that point. Incoming lines reach CreateChatMessage, which uses the
 * queue to tell own lines from others' and passes both to the chat view. Lines of others also
 * light the unread mark while the window is closed and pop up as a bubble at the sender's seat.
 * Preset lines come from a JSON file that is checked entry by entry.
 */
#include "table_ui/ChatManager.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/App.h"
#include "engine/Log.h"
#include "net/NetworkManager.h"
#include "table/Player.h"
#include "table/PlayersManager.h"
#include "table/TableLinks.h"
#include "table_ui/Layout.h"
#include "table_ui/TableDim.h"

namespace table_ui {
namespace {

// The chat window draws above the player's controls (30) and below the winner's panel (50).
constexpr int kWindowOrder = 40;
constexpr engine::Vec2 kWindowSize{960, 1260};
constexpr engine::Vec2 kListSize{880, 560};

// Centres the text on its parent and returns the label, so that a caller can change it further, as
// the presets do to drop the bold.
engine::Label& MakeText(engine::Node& parent, const std::string& text, engine::Vec2 size, float fontSize, int order) {
    return engine::CreateLabel(parent, "Text", text, {0, 0}, size,
                               {.fontSize = fontSize, .bold = true, .sortingOrder = order});
}

engine::Button& MakeButton(engine::Node& parent, const std::string& name, const std::string& pictureId, engine::Vec2 at,
                           engine::Vec2 size, int order) {
    auto& button = parent.Create<engine::Button>(name);
    button.pictureId = pictureId;
    button.anchoredPosition = at;
    button.size = size;
    button.sortingOrder = order;
    return button;
}

// Counts the space and the characters from tab to carriage return as blank. An empty text is blank
// too, since all_of holds for an empty range.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

// Builds the nodes first, then adds the manager and fills its fields, and hooks up the window's
// buttons last, because their listeners need the manager and the view to exist.
ChatManager& ChatManager::Create(engine::Node& parent, std::string name, std::vector<std::string> presetMessages) {
    auto& root = parent.Create(std::move(name));
    root.size = LAYOUT_SIZE;

    // The chat button sits at the lower right of the table, above the hole cards, clear of the
    // seats, the bars and the raise panel at the lower left.
    auto& chatButton = MakeButton(root, "button_Chat", "ui/button_chat", {-95, 380}, {120, 120}, 24);
    chatButton.anchor = {1, 0};
    auto& unread = chatButton.Create<engine::Picture>("image_Unread");
    unread.pictureId = "chip/coin";
    unread.size = {36, 36};
    unread.anchoredPosition = {44, 44};
    unread.sortingOrder = 25;
    unread.SetActive(false);

    // The open window sits over the table dimmed behind it, like the other panels.
    auto& dim = CreateTableDim(root, kWindowOrder - 1);

    auto& window = root.Create<engine::Picture>("panel_Chat");
    window.pictureId = "ui/panel";
    window.size = kWindowSize;
    window.anchoredPosition = {0, 60};
    window.sortingOrder = kWindowOrder;
    // Heights in the window are counted down from its top edge, 1260 / 2 = 630: the tabs stand at
    // 550, and the list, centred at 190 and 560 high, spans -90 to 470.
    const float top = kWindowSize.y / 2;

    auto& textTab = MakeButton(window, "button_TextChat", "ui/tab_on", {-190, top - 80}, {360, 96}, kWindowOrder + 1);
    MakeText(textTab, "CHAT", textTab.size, 40, kWindowOrder + 2);
    auto& emojiTab = MakeButton(window, "button_EmojiChat", "ui/tab_off", {190, top - 80}, {360, 96}, kWindowOrder + 1);
    MakeText(emojiTab, "EMOJI", emojiTab.size, 40, kWindowOrder + 2);
    auto& close = MakeButton(window, "button_CloseChat", "ui/button_close", {kWindowSize.x / 2 - 60, top - 60},
                             {90, 90}, kWindowOrder + 3);

    // The text tab: the list of lines, the preset lines in two columns, the input and send.
    auto& text = window.Create("panel_TextChat");
    text.size = kWindowSize;
    auto& listBack = text.Create<engine::Picture>("ListBackground");
    listBack.pictureId = "ui/chat_list";
    listBack.size = kListSize;
    listBack.anchoredPosition = {0, top - 440};
    listBack.sortingOrder = kWindowOrder + 1;
    auto& list = text.Create("parent_chatMessage");
    list.size = kListSize;
    list.anchoredPosition = listBack.anchoredPosition;

    // The view is added before the presets are made, since their listeners capture it and it keeps
    // the list of their buttons.
    auto& view = window.AddBehaviour<ChatView>();
    view.parent_chatMessage = &list;
    view.chatMessageTemplate.sortingOrder = kWindowOrder + 2;
    // The scroll buttons stand in the list's right-hand column, older at the top.
    const float scrollX = listBack.anchoredPosition.x + kListSize.x / 2 - ChatView::SCROLL_COLUMN / 2 - 6;
    // 560 / 2 - 50 = 230 puts the buttons at 420 and -40. Being 80 high, they end 10 units inside
    // the list's upper and lower edges.
    const float scrollDy = kListSize.y / 2 - 50;
    auto& older = MakeButton(text, "button_ScrollOlder", "ui/button_small",
                             {scrollX, listBack.anchoredPosition.y + scrollDy}, {72, 80}, kWindowOrder + 2);
    MakeText(older, "\u25B2", older.size, 30, kWindowOrder + 3);
    auto& newer = MakeButton(text, "button_ScrollNewer", "ui/button_small",
                             {scrollX, listBack.anchoredPosition.y - scrollDy}, {72, 80}, kWindowOrder + 2);
    MakeText(newer, "\u25BC", newer.size, 30, kWindowOrder + 3);
    // Both start disabled, as a new list has nothing to scroll to.
    older.interactable = false;
    newer.interactable = false;
    view.button_ScrollOlder = &older;
    view.button_ScrollNewer = &newer;
    const float presetsTop = top - 790;
    // The limit is checked here as well because Create takes any vector; surplus lines get no
    // button.
    for (std::size_t i = 0; i < presetMessages.size() && i < MAX_PRESET_MESSAGES; ++i) {
        // Even indexes go left and odd ones right, with a new row every two. The first row stands
        // at 630 - 790 = -160, so index 3 lands at x 222, y -160 - 92 = -252.
        const float x = i % 2 == 0 ? -222.0f : 222.0f;
        const float y = presetsTop - 92.0f * static_cast<float>(i / 2);
        auto& preset = MakeButton(text, "button_Preset" + std::to_string(i), "ui/button_small", {x, y}, {430, 80},
                                  kWindowOrder + 1);
        MakeText(preset, presetMessages[i], {400, 70}, 28, kWindowOrder + 2).bold = false;
        // The listener runs long after the loop, so it holds its own copy of the index.
        const int index = static_cast<int>(i);
        ChatView* self = &view;
        preset.AddListener([self, index] { self->OnClick_Preset(index); });
        view.button_Presets.push_back(&preset);
    }
    auto& input = text.Create<engine::TextInput>("if_chatMessage");
    input.size = {650, 96};
    input.anchoredPosition = {-115, -top + 80};
    input.fontSize = 34;
    input.placeholder = "Type a message...";
    input.characterLimit = ChatView::INPUT_CHARACTER_LIMIT;
    input.sortingOrder = kWindowOrder + 1;
    view.if_chatMessage = &input;
    auto& send = MakeButton(text, "button_Send", "ui/button", {345, -top + 80}, {200, 96}, kWindowOrder + 1);
    MakeText(send, "SEND", send.size, 36, kWindowOrder + 2);

    // The emoji tab; its buttons are added by the emoji manager.
    auto& emoji = window.Create("panel_EmojiChat");
    emoji.size = kWindowSize;
    emoji.anchoredPosition = {0, -60};
    // The window first opens on the text tab, which matches the on and off pictures given to the
    // tab buttons above.
    emoji.SetActive(false);
    window.SetActive(false);

    // The manager sits on the root rather than on the window, because the window is switched off
    // while the chat is closed, and bubbles, created under the manager's node, must show then too.
    auto& manager = root.AddBehaviour<ChatManager>();
    manager.chatView = &view;
    // Moved only now, because the loop above still reads the lines.
    manager.presetMessages = std::move(presetMessages);
    manager.panel_Chat = &window;
    manager.image_Dim = &dim;
    manager.panel_TextChat = &text;
    manager.panel_EmojiChat = &emoji;
    manager.button_Chat = &chatButton;
    manager.button_TextChat = &textTab;
    manager.button_EmojiChat = &emojiTab;
    manager.button_CloseChat = &close;
    manager.image_Unread = &unread;
    ChatManager* self = &manager;
    ChatView* viewSelf = &view;
    chatButton.AddListener([self] { self->OnClick_Chat(); });
    textTab.AddListener([self] { self->OnClick_TextChat(); });
    emojiTab.AddListener([self] { self->OnClick_EmojiChat(); });
    close.AddListener([self] { self->CloseChat(); });
    send.AddListener([viewSelf] { viewSelf->OnClick_Send(); });
    older.AddListener([viewSelf] { viewSelf->OnClick_ScrollOlder(); });
    newer.AddListener([viewSelf] { viewSelf->OnClick_ScrollNewer(); });
    // Enter in the field sends the line as the send button does; leaving the field (Escape, a
    // press elsewhere) keeps the line unsent.
    input.onSubmit = [viewSelf](const std::string&) { viewSelf->OnClick_Send(); };
    return manager;
}

// Accepts an object whose "presetMessages" is an array of 1 to MAX_PRESET_MESSAGES texts, none
// blank, and returns them in file order. The first problem ends the parse with a message that
// starts with the file name and, for a bad entry, gives its index counted from 0. Other keys in
// the object are ignored.
engine::Result<std::vector<std::string>> ChatManager::ParsePresetMessages(std::string_view json,
                                                                          std::string_view fileName) {
    const std::string file(fileName);
    // With exceptions off, broken JSON comes back as a discarded value, which the next line turns
    // into a failure.
    const auto parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return engine::Fail(file + ": not valid JSON");
    if (!parsed.is_object()) return engine::Fail(file + ": must be an object with \"presetMessages\"");
    const auto it = parsed.find("presetMessages");
    if (it == parsed.end()) return engine::Fail(file + ": missing \"presetMessages\"");
    if (!it->is_array()) return engine::Fail(file + ": \"presetMessages\" must be an array of texts");
    if (it->empty()) return engine::Fail(file + ": \"presetMessages\" is empty");
    if (it->size() > MAX_PRESET_MESSAGES) {
        return engine::Fail(file + ": \"presetMessages\" has " + std::to_string(it->size()) + " lines, at most " +
                            std::to_string(MAX_PRESET_MESSAGES) + " fit the chat window");
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < it->size(); ++i) {
        const auto& entry = (*it)[i];
        const std::string field = file + ": \"presetMessages\"[" + std::to_string(i) + "]";
        if (!entry.is_string()) return engine::Fail(field + " is not a text");
        // get_ref throws when the type doesn't match, so the is_string check has to come first.
        const auto& line = entry.get_ref<const std::string&>();
        if (IsBlank(line)) return engine::Fail(field + " is blank");
        lines.push_back(line);
    }
    return lines;
}

// The path also serves as the file name in the parser's messages, so each failure tells which file
// to mend.
engine::Result<std::vector<std::string>> ChatManager::LoadPresetMessages(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return engine::Fail(path + ": cannot be read");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return engine::Fail(path + ": cannot be read");
    return ParsePresetMessages(text, path);
}

void ChatManager::OnClick_Chat() {
    OpenChat();
}

void ChatManager::OpenChat() {
    auto& tweens = app().GetTweens();
    // An open during the closing wins: the closing's switch-off must not follow.
    tweens.Kill(*panel_Chat);
    open_ = true;
    if (image_Unread) image_Unread->SetActive(false);
    // Set to nothing before the window is switched on, so that it grows from its centre instead of
    // first showing at the scale it had.
    panel_Chat->scale = {0, 0};
    panel_Chat->SetActive(true);
    tweens.Scale(*panel_Chat, 1.0f, SCALE_SECONDS);
    if (image_Dim) ShowTableDim(tweens, *image_Dim, true, SCALE_SECONDS);
}

// Shrinks the window and switches it off at the end of the tween; switching it off at once would
// cut the animation short.
void ChatManager::CloseChat() {
    auto& tweens = app().GetTweens();
    tweens.Kill(*panel_Chat);
    // Cleared at the start of the closing, so a line that arrives while the window is still
    // shrinking already lights the unread mark.
    open_ = false;
    engine::Node* window = panel_Chat;
    tweens.Scale(*panel_Chat, 0.0f, SCALE_SECONDS).OnComplete([window] { window->SetActive(false); });
    if (image_Dim) ShowTableDim(tweens, *image_Dim, false, SCALE_SECONDS);
}

void ChatManager::OnClick_TextChat() {
    ShowTab(ChatTab::TEXT);
}

void ChatManager::OnClick_EmojiChat() {
    ShowTab(ChatTab::EMOJI);
}

// Shows one tab's panel, hides the other's and swaps the tab pictures to match. It doesn't open or
// close the window, so the chosen tab is still there at the next opening.
void ChatManager::ShowTab(ChatTab tab) {
    tab_ = tab;
    panel_TextChat->SetActive(tab == ChatTab::TEXT);
    panel_EmojiChat->SetActive(tab == ChatTab::EMOJI);
    button_TextChat->pictureId = tab == ChatTab::TEXT ? "ui/tab_on" : "ui/tab_off";
    button_EmojiChat->pictureId = tab == ChatTab::EMOJI ? "ui/tab_on" : "ui/tab_off";
}

// Puts the name in front of the message and hands the line to the network. Without a network the
// line is dropped with a warning, before it enters the queue, so no entry waits for a line that
// was not sent.
void ChatManager::SendChatMessage(const std::string& message) {
    auto* network = net::NetworkManager::Instance();
    if (network == nullptr) {
        engine::Log::Warning(LOG_SUBSYSTEM, "a chat line was sent with no table messages running");
        return;
    }
    // A line goes out in the name the table shows for this player's seat (the room's name for
    // it), which is the name the receivers check it against.
    const auto* profile = table::ProfileLink::Instance();
    const auto* players = table::PlayersManager::Instance();
    const table::Player* mine = players != nullptr ? players->GetMyPlayer() : nullptr;
    // Takes the seat's name if there is one, then the profile's, then "Player". A seat whose name
    // is still empty counts as having none.
    const std::string name = mine != nullptr && !mine->playerName.empty() ? mine->playerName
                             : profile != nullptr                          ? profile->GetPlayerName()
                                                                           : "Player";
    const std::string line = name + std::string(NAME_SEPARATOR) + message;
    // Queued before it is sent, so the entry is already there should the line come back during the
    // network call.
    pendingOwnLines_.push_back(line);
    // Keeps the queue bounded when lines don't come back: one line over the limit drops the
    // oldest.
    if (pendingOwnLines_.size() > MAX_PENDING_OWN_LINES) pendingOwnLines_.pop_front();
    network->CreateChatMessage_OnNetwork(line);
}

// Expects the full line with the name in front, exactly as SendChatMessage queued it. Only the
// oldest waiting line is compared, so own lines are recognised in sending order: with A and B
// waiting, A must arrive before B is matched.
void ChatManager::CreateChatMessage(const std::string& message) {
    ChatLineSender sender = ChatLineSender::OTHER;
    if (!pendingOwnLines_.empty() && pendingOwnLines_.front() == message) {
        pendingOwnLines_.pop_front();
        sender = ChatLineSender::LOCAL_PLAYER;
    }
    if (chatView != nullptr) chatView->CreateChatMessage(message, sender);
    // The player's own line goes to the list but lights no unread mark and raises no bubble.
    if (sender == ChatLineSender::LOCAL_PLAYER) return;
    // An open window keeps the mark off even while it shows the emoji tab.
    if (!open_ && image_Unread) image_Unread->SetActive(true);
    ShowBubble(message);
}

// A seat has at most one bubble, because ShowBubble takes away the old one before adding another;
// null means the seat has none.
engine::Picture* ChatManager::BubbleOf(int seatIndex) const {
    for (const Bubble& bubble : bubbles_) {
        if (bubble.seat == seatIndex) return bubble.picture;
    }
    return nullptr;
}

// Finds the speaking seat by the name in front of the first separator. A line with no separator or
// an empty name gets no bubble, though CreateChatMessage has already put it in the list.
void ChatManager::ShowBubble(const std::string& line) {
    const auto separator = line.find(NAME_SEPARATOR);
    const auto* players = table::PlayersManager::Instance();
    if (separator == std::string::npos || separator == 0 || players == nullptr) return;
    const std::string name = line.substr(0, separator);
    // -1 stands for no match so far, which also lets the loop notice a second seat with the same
    // name.
    int seat = -1;
    const auto& seats = players->GetPlayerList();
    for (std::size_t i = 0; i < seats.size(); ++i) {
        // An empty seat is passed over even if it still bears the name.
        if (seats[i] == nullptr || !seats[i]->isOccupied || seats[i]->playerName != name) continue;
        // A name two seats bear says nothing about which of them spoke.
        if (seat != -1) return;
        seat = static_cast<int>(i);
    }
    if (seat == -1) return;
    if (engine::Picture* old = BubbleOf(seat)) {
        // The entry leaves the list before its picture is destroyed, so the old bubble's timer
        // finds nothing to remove when it fires.
        std::erase_if(bubbles_, [old](const Bubble& b) { return b.picture == old; });
        old->Destroy();
    }
    auto& bubble = node().Create<engine::Picture>("Bubble_Seat" + std::to_string(seat));
    bubble.pictureId = "dealer/dialog_cloud";
    bubble.size = BUBBLE_SIZE;
    bubble.sortingOrder = 26;
    // Over the upper half of the sender's avatar: inside the seat, clear of its name, its
    // balance and every other seat.
    bubble.SetWorldPosition(seats[static_cast<std::size_t>(seat)]->GetAvatarPosition() + engine::Vec2{0, 40});
    // The text starts after the separator, so a further separator inside the message stays in the
    // bubble. The label is 24 narrower and 12 lower than the bubble, a margin of 12 at each side
    // and 6 above and below.
    auto& text = engine::CreateLabel(bubble, "Text", line.substr(separator + NAME_SEPARATOR.size()), {0, 0},
                                     BUBBLE_SIZE - engine::Vec2{24, 12}, {.fontSize = 22, .sortingOrder = 27});
    text.color = {0.1f, 0.1f, 0.1f, 1};
    bubbles_.push_back({seat, &bubble});
    engine::Picture* shown = &bubble;
    // Looks the picture up again instead of destroying it directly: a newer line from the same
    // seat may have replaced it in the meantime, and the pointer is then only compared, not
    // followed.
    Invoke(BUBBLE_SECONDS, [this, shown] {
        const auto it = std::find_if(bubbles_.begin(), bubbles_.end(), [shown](const Bubble& b) { return b.picture == shown; });
        if (it == bubbles_.end()) return;
        bubbles_.erase(it);
        shown->Destroy();
    });
}

}  // namespace table_ui
