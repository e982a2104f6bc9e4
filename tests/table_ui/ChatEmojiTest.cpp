#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "TableUiFixture.h"
#include "engine/Content.h"
#include "sim/TableHarness.h"
#include "table/Player.h"
#include "table_ui/ChatManager.h"
#include "table_ui/EmojiManager.h"

namespace {

using engine::Vec2;
using sim::Peer;
using table_ui::ChatManager;
using table_ui::ChatTab;
using table_ui::EmojiManager;

const std::string kChat = "GameScene/Chat/";
const std::string kWindow = kChat + "panel_Chat/";
const std::string kTextTab = kWindow + "panel_TextChat/";

ChatManager* ChatOf(const Peer& peer) {
    engine::AppScope scope(*peer.app);
    return ChatManager::Instance();
}

EmojiManager* EmojiOf(const Peer& peer) {
    engine::AppScope scope(*peer.app);
    return EmojiManager::Instance();
}

// Every line the peer's list holds, shown or scrolled out of view, in list order.
std::vector<std::string> LinesOf(const Peer& peer) {
    std::vector<std::string> lines;
    for (const auto& child : ChatOf(peer)->chatView->parent_chatMessage->Children()) {
        lines.push_back(static_cast<const engine::Label&>(*child).text);
    }
    return lines;
}

engine::TextInput& InputOf(const Peer& peer) {
    return *ChatOf(peer)->chatView->if_chatMessage;
}

// Two peers at a nine-seat cash table (with its computer players, and seats to spare): Ann made
// it, Bob joined.
class ChatTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(table.ContentError().empty()) << table.ContentError();
        sim::Choice nineSeats;
        nineSeats.maxPlayers = 9;
        ann = Add("Ann", nineSeats);
        ASSERT_TRUE(table.CreateTable(*ann, "chat").ok());
        ASSERT_TRUE(table.RunUntil([this] { return ann->Seat() == 0 && ann->Game()->isTableStarted; }, 10));
        bob = Add("Bob");
        ASSERT_TRUE(table.JoinTable(*bob, "chat").ok());
        ASSERT_TRUE(table.RunUntil([this] { return bob->Seat() != -1; }, 10));
    }

    Peer* Add(const std::string& name, sim::Choice choice = {}) {
        auto added = table.AddPeer(name, choice);
        EXPECT_TRUE(added.ok()) << (added.ok() ? "" : added.error());
        return added.ok() ? *added : nullptr;
    }

    // Opens the chat window and sends a typed line with the send button.
    void Type(Peer& peer, const std::string& text) {
        ASSERT_TRUE(peer.Press(kChat + "button_Chat"));
        InputOf(peer).SetText(text);
        ASSERT_TRUE(peer.Press(kTextTab + "button_Send"));
    }

    // Sends an emoji from the chat window's emoji tab.
    void SendEmoji(Peer& peer, int emoji) {
        ASSERT_TRUE(peer.Press(kChat + "button_Chat"));
        ASSERT_TRUE(peer.Press(kWindow + "button_EmojiChat"));
        ASSERT_TRUE(peer.Press(kWindow + "panel_EmojiChat/button_Emoji" + std::to_string(emoji)));
    }

    sim::TableHarness table{5};
    Peer* ann = nullptr;
    Peer* bob = nullptr;
};

// Lines reach every peer as the sender's user name, " : " and the line as typed; a line of only
// white space is not sent and stays in the field; the list keeps every line in the order the
// server relayed them.
TEST_F(ChatTable, LinesShowOnBothPeersAsNameThenTextAsTyped) {
    struct Case {
        const char* typed;
        const char* shown;  // null: not sent, and the field keeps the text
    };
    const Case cases[] = {
        {"hello", "Bob : hello"},
        {"   ", nullptr},
        {" \t ", nullptr},
        {"  spaced out  ", "Bob :   spaced out  "},
        {"", nullptr},
        {"é ♠ ok", "Bob : é ♠ ok"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        Type(*bob, c.typed);
        table.Run(0.5);
        if (c.shown != nullptr) {
            expected.push_back(c.shown);
            EXPECT_EQ(InputOf(*bob).Text(), "") << "the field is cleared once \"" << c.typed << "\" is sent";
        } else {
            EXPECT_EQ(InputOf(*bob).Text(), c.typed) << "the field keeps the unsent \"" << c.typed << "\"";
        }
        EXPECT_EQ(LinesOf(*ann), expected) << "after \"" << c.typed << "\"";
        EXPECT_EQ(LinesOf(*bob), expected) << "after \"" << c.typed << "\"";
    }

    // A preset line, and Enter in the field, go the same way.
    const std::vector<std::string>& presets = ChatOf(*ann)->presetMessages;
    ASSERT_GE(presets.size(), 3u);
    ASSERT_TRUE(ann->Press(kChat + "button_Chat"));
    ASSERT_TRUE(ann->Press(kTextTab + "button_Preset2"));
    InputOf(*ann).SetText("gg ");
    {
        engine::AppScope scope(*ann->app);
        InputOf(*ann).Submit();
    }
    table.Run(0.5);
    expected.push_back("Ann : " + presets[2]);
    expected.push_back("Ann : gg ");
    EXPECT_EQ(LinesOf(*ann), expected);
    EXPECT_EQ(LinesOf(*bob), expected);
    EXPECT_EQ(InputOf(*ann).Text(), "");

    // Each peer marks the lines it sent itself, and only those.
    auto own = [](const Peer& peer, std::size_t line) {
        const auto* view = ChatOf(peer)->chatView;
        const auto& label = static_cast<const engine::Label&>(*view->parent_chatMessage->Child(line));
        return label.color.b == view->chatMessageTemplate.ownColor.b;
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const bool fromBob = expected[i].starts_with("Bob");
        EXPECT_EQ(own(*bob, i), fromBob) << expected[i];
        EXPECT_EQ(own(*ann, i), !fromBob) << expected[i];
    }
}

// A line in another player's name, or with no name, is dropped by every peer; the sender's own
// name passes, by its room name and by the name its seat carries.
TEST_F(ChatTable, ALineInAnotherPlayersNameIsDropped) {
    struct Case {
        const char* line;
        bool shown;
    };
    const Case cases[] = {
        {"Ann : I fold everything, take my chips", false},
        {"hello without a name", false},
        {"Bob: almost", false},
        {"Bo : close", false},
        {"Bob : mine", true},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        const auto annDropped = ann->Network()->droppedCalls;
        ASSERT_TRUE(bob->client->Call(platform::CallTarget::ALL_VIA_SERVER, "RPC_CreateChatMessage_OnNetwork",
                                      {std::string(c.line)}).ok());
        table.Run(0.5);
        if (c.shown) expected.push_back(c.line);
        EXPECT_EQ(LinesOf(*ann), expected) << c.line;
        EXPECT_EQ(LinesOf(*bob), expected) << c.line;
        EXPECT_EQ(ann->Network()->droppedCalls - annDropped, c.shown ? 0u : 1u) << c.line;
    }
}

// Peers enter a table with fewer free seats than peers: the one left without a seat is a
// spectator that sees the chat but no emoji, and whose own emoji reach nobody.
TEST_F(ChatTable, ASpectatorWithoutASeatSeesLinesButNoEmoji) {
    const int free = ann->Players()->GetFreeSeats();
    ASSERT_GE(free, 1);
    std::vector<Peer*> entering;
    for (int i = 0; i <= free; ++i) entering.push_back(Add("Guest" + std::to_string(i)));
    for (Peer* peer : entering) ASSERT_TRUE(peer->client->JoinRoom("chat").ok());
    ASSERT_TRUE(table.RunUntil(
        [&] { return std::all_of(entering.begin(), entering.end(), [](Peer* p) { return p->client->InRoom(); }); },
        15));
    for (Peer* peer : entering) {
        peer->selection->maxPlayers = peer->client->CurrentRoom()->maxPlayers;
        peer->app->LoadScreenNow("GameScene");
    }
    table.Run(2);
    const auto spectator = std::find_if(entering.begin(), entering.end(), [](Peer* p) { return p->Seat() == -1; });
    ASSERT_NE(spectator, entering.end()) << "every peer found a seat";
    Peer& watcher = **spectator;
    ASSERT_TRUE(watcher.client->InRoom());

    Type(*bob, "hi all");
    SendEmoji(*bob, 4);
    table.Run(0.5);
    EXPECT_EQ(LinesOf(watcher), std::vector<std::string>{"Bob : hi all"});
    EXPECT_TRUE(EmojiOf(watcher)->Effects().empty());
    ASSERT_EQ(EmojiOf(*ann)->Effects().size(), 1u);
    EXPECT_EQ(EmojiOf(*ann)->Effects()[0].seat, bob->Seat());
    EXPECT_EQ(EmojiOf(*ann)->Effects()[0].emojiIndex, 4);

    Type(watcher, "can I sit?");
    SendEmoji(watcher, 1);
    table.Run(0.5);
    const std::string asked = watcher.name + " : can I sit?";
    EXPECT_EQ(LinesOf(*ann), (std::vector<std::string>{"Bob : hi all", asked}));
    EXPECT_EQ(LinesOf(watcher), (std::vector<std::string>{"Bob : hi all", asked}));
    EXPECT_EQ(EmojiOf(*ann)->Effects().size(), 1u) << "the spectator's emoji was shown";
    EXPECT_EQ(EmojiOf(*bob)->Effects().size(), 1u) << "the spectator's emoji was shown";
}

// Two emoji from one seat within five seconds (one from the chat window, one from the picker)
// are both on show, over that seat, and each goes five seconds after it appeared on the peer
// that shows it.
TEST_F(ChatTable, TwoEmojiFromOneSeatBothShowAndEachLastsFiveSeconds) {
    struct Seen {
        double appeared = -1;
        double gone = -1;
    };
    std::map<const engine::Picture*, Seen> seen;
    std::size_t mostAtOnce = 0;
    std::vector<int> indices;
    const EmojiManager* shown = EmojiOf(*ann);
    table.everyFrame.push_back([&] {
        const double now = table.loop.Time();
        for (const auto& effect : shown->Effects()) {
            if (seen.emplace(effect.picture, Seen{now, -1}).second) {
                indices.push_back(effect.emojiIndex);
                EXPECT_EQ(effect.seat, bob->Seat());
                table_ui_test::ExpectNear(effect.picture->WorldPosition(),
                                          ann->SeatAt(bob->Seat())->GetAvatarPosition(),
                                          2 * EmojiManager::STACK_OFFSET);
            }
        }
        for (auto& [picture, times] : seen) {
            const bool live = std::any_of(shown->Effects().begin(), shown->Effects().end(),
                                          [picture](const auto& e) { return e.picture == picture; });
            if (!live && times.gone < 0) times.gone = now;
        }
        mostAtOnce = std::max(mostAtOnce, shown->Effects().size());
    });

    SendEmoji(*bob, 3);
    table.Run(2);
    // The second comes from the picker beside the chat button.
    ASSERT_TRUE(bob->Press("GameScene/Emoji/button_Emoji"));
    ASSERT_TRUE(bob->Press("GameScene/Emoji/EmojiView/Grid/button_Emoji7"));
    table.Run(9);
    table.everyFrame.pop_back();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(indices, (std::vector<int>{3, 7}));
    EXPECT_EQ(mostAtOnce, 2u);
    for (const auto& [picture, times] : seen) {
        ASSERT_GE(times.gone, 0) << "an emoji stayed";
        EXPECT_NEAR(times.gone - times.appeared, EmojiManager::EFFECT_SECONDS, 0.11);
    }
    EXPECT_TRUE(EmojiOf(*bob)->Effects().empty());
    EXPECT_FALSE(ChatOf(*bob)->IsChatOpen()) << "sending an emoji closes the chat window";
    EXPECT_FALSE(bob->Shown("GameScene/Emoji/EmojiView")) << "sending an emoji closes the picker";
}

// Another player's line shows for a while in a bubble over that player's seat, inside the seat
// and clear of its name and stack, and marks the chat button until the window is opened; the
// sender's own line does neither on the sender's table.
TEST_F(ChatTable, AnotherPlayersLineShowsOverTheirSeatAndMarksTheChatButton) {
    Type(*bob, "nice river");
    ASSERT_TRUE(bob->Press(kWindow + "button_CloseChat"));
    table.Run(0.5);
    const engine::Picture* bubble = ChatOf(*ann)->BubbleOf(bob->Seat());
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->FindAs<engine::Label>("Text")->text, "nice river");
    const table::Player* seat = ann->SeatAt(bob->Seat());
    Vec2 bubbleMin, bubbleMax, seatMin, seatMax;
    bubble->WorldBounds(bubbleMin, bubbleMax);
    seat->node().WorldBounds(seatMin, seatMax);
    EXPECT_TRUE(bubbleMin.x >= seatMin.x && bubbleMax.x <= seatMax.x && bubbleMin.y >= seatMin.y &&
                bubbleMax.y <= seatMax.y)
        << "the bubble leaves its seat";
    for (const char* label : {"Occupant/Name", "Occupant/Balance"}) {
        Vec2 min, max;
        seat->node().Find(label)->WorldBounds(min, max);
        EXPECT_TRUE(bubbleMin.y >= max.y || bubbleMax.y <= min.y) << "the bubble covers " << label;
    }
    EXPECT_TRUE(ChatOf(*ann)->HasUnread());
    EXPECT_EQ(ChatOf(*bob)->BubbleOf(bob->Seat()), nullptr);
    EXPECT_FALSE(ChatOf(*bob)->HasUnread());

    ASSERT_TRUE(ann->Press(kChat + "button_Chat"));
    EXPECT_FALSE(ChatOf(*ann)->HasUnread()) << "opening the window clears the mark";
    table.Run(ChatManager::BUBBLE_SECONDS);
    EXPECT_EQ(ChatOf(*ann)->BubbleOf(bob->Seat()), nullptr) << "the bubble stays";
    // A line that arrives while the window is open marks nothing.
    Type(*bob, "again");
    table.Run(0.5);
    EXPECT_FALSE(ChatOf(*ann)->HasUnread());
    EXPECT_NE(ChatOf(*ann)->BubbleOf(bob->Seat()), nullptr);
}

// ---- One peer, no room ----

using ChatWindowTest = table_ui_test::TableUiTest;

const std::vector<std::string> kPresets = {"Hi!", "Good luck!", "Nice hand!"};

// The chat window and the emoji picker pop open from nothing and shrink away over 0.3 s; an
// open during a close wins.
TEST_F(ChatWindowTest, WindowsGrowOpenAndShrinkClosed) {
    ChatManager& chat = ChatManager::Create(table, "Chat", kPresets);
    EmojiManager& emoji = EmojiManager::Create(table, "Emoji");
    struct Window {
        const char* what;
        engine::Node* node;
        std::function<void()> open;
        std::function<void()> close;
    };
    const Window windows[] = {
        {"chat", chat.panel_Chat, [&] { chat.button_Chat->Click(); }, [&] { chat.button_CloseChat->Click(); }},
        {"emoji", &emoji.emojiView->node(), [&] { emoji.button_Emoji->Click(); },
         [&] { emoji.emojiView->button_Close->Click(); }},
    };
    for (const Window& w : windows) {
        EXPECT_FALSE(w.node->ActiveSelf()) << w.what;
        w.open();
        EXPECT_TRUE(w.node->ActiveSelf()) << w.what;
        EXPECT_FLOAT_EQ(w.node->scale.x, 0) << w.what;
        loop.RunFor(0.15);
        EXPECT_GT(w.node->scale.x, 0.05f) << w.what;
        EXPECT_LT(w.node->scale.x, 0.95f) << w.what;
        loop.RunFor(0.2);
        EXPECT_FLOAT_EQ(w.node->scale.x, 1) << w.what;

        w.close();
        loop.RunFor(0.15);
        EXPECT_TRUE(w.node->ActiveSelf()) << w.what << " switched off before it shrank";
        EXPECT_LT(w.node->scale.x, 0.95f) << w.what;
        loop.RunFor(0.2);
        EXPECT_FALSE(w.node->ActiveSelf()) << w.what;
        EXPECT_FLOAT_EQ(w.node->scale.x, 0) << w.what;

        w.open();
        loop.RunFor(0.35);
        w.close();
        loop.RunFor(0.1);
        w.open();
        loop.RunFor(1);
        EXPECT_TRUE(w.node->ActiveSelf()) << w.what << ": the interrupted close still switched it off";
        EXPECT_FLOAT_EQ(w.node->scale.x, 1) << w.what;
    }

    // Exactly one tab is shown, the text tab first.
    EXPECT_TRUE(chat.panel_TextChat->ActiveSelf());
    EXPECT_FALSE(chat.panel_EmojiChat->ActiveSelf());
    chat.button_EmojiChat->Click();
    EXPECT_FALSE(chat.panel_TextChat->ActiveSelf());
    EXPECT_TRUE(chat.panel_EmojiChat->ActiveSelf());
    EXPECT_EQ(chat.ShownTab(), ChatTab::EMOJI);
    chat.button_TextChat->Click();
    EXPECT_TRUE(chat.panel_TextChat->ActiveSelf());
    EXPECT_FALSE(chat.panel_EmojiChat->ActiveSelf());
}

// Lines are added at the end and never removed; the list shows the newest from its bottom edge
// up and switches off the older ones that no longer fit; the scroll buttons bring older lines
// back and return to the newest, and a line that arrives meanwhile does not move the view.
TEST_F(ChatWindowTest, TheListShowsTheNewestLinesAndScrollsBackThroughEveryLine) {
    ChatManager& chat = ChatManager::Create(table, "Chat", kPresets);
    table_ui::ChatView& view = *chat.chatView;
    engine::Node& list = *view.parent_chatMessage;
    chat.OpenChat();
    const std::string longLine(140, 'w');
    auto text = [](int i) { return "Ann : line " + std::to_string(i); };
    for (int i = 0; i < 40; ++i) chat.CreateChatMessage(i == 38 ? longLine : text(i));
    ASSERT_EQ(list.Children().size(), 40u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(static_cast<const engine::Label&>(*list.Child(static_cast<std::size_t>(i))).text,
                  i == 38 ? longLine : text(i));
    }
    EXPECT_GT(list.Child(38)->size.y, list.Child(39)->size.y) << "a long line takes more rows";

    // The lines in view are consecutive, end with `last`, and stack up from the bottom edge.
    auto expectView = [&](int last, const char* when) {
        const auto visible = view.VisibleLines();
        ASSERT_GE(visible.size(), 5u) << when;
        ASSERT_LT(visible.size(), 40u) << when;
        float below = table_ui::ChatView::LIST_PADDING;
        for (std::size_t k = visible.size(); k-- > 0;) {
            const std::size_t index = static_cast<std::size_t>(last) + 1 - visible.size() + k;
            EXPECT_EQ(visible[k], list.Child(index)) << when;
            EXPECT_FLOAT_EQ(visible[k]->anchoredPosition.y, below) << when;
            below += visible[k]->size.y;
        }
        EXPECT_LE(below, list.size.y - table_ui::ChatView::LIST_PADDING + 0.01f) << when;
    };
    expectView(39, "at first");
    EXPECT_FALSE(list.Child(0)->ActiveSelf());
    EXPECT_FALSE(view.button_ScrollNewer->interactable);
    EXPECT_TRUE(view.button_ScrollOlder->interactable);

    view.button_ScrollOlder->Click();
    expectView(39 - table_ui::ChatView::SCROLL_LINES, "one scroll back");
    chat.CreateChatMessage(text(40));
    expectView(39 - table_ui::ChatView::SCROLL_LINES, "a line arrived while scrolled back");
    for (int i = 0; i < 30; ++i) view.button_ScrollOlder->Click();
    EXPECT_TRUE(list.Child(0)->ActiveSelf()) << "the oldest line can be read again";
    EXPECT_FALSE(view.button_ScrollOlder->interactable);
    for (int i = 0; i < 30; ++i) view.button_ScrollNewer->Click();
    expectView(40, "back at the newest");
    EXPECT_EQ(view.ScrolledBack(), 0);
    EXPECT_EQ(list.Children().size(), 41u);
}

// An emoji index that is none of the table's emoji (from a newer or a broken peer) shows nothing.
TEST_F(ChatWindowTest, AnUnknownEmojiShowsNothing) {
    EmojiManager& emoji = EmojiManager::Create(table, "Emoji");
    emoji.seatPositionOf = [](int seat) { return Vec2{100.0f * static_cast<float>(seat), 0}; };
    for (int index : {-1, EmojiManager::EMOJI_COUNT, 1 << 30}) emoji.PlayEmoji(1, index);
    EXPECT_TRUE(emoji.Effects().empty());
    emoji.PlayEmoji(2, EmojiManager::EMOJI_COUNT - 1);
    ASSERT_EQ(emoji.Effects().size(), 1u);
    table_ui_test::ExpectNear(emoji.Effects()[0].picture->WorldPosition(), {200, 0});
}

TEST(ChatContentTest, ShippedPresetLinesLoadWithTheTable) {
    auto content = table_ui::TableContent::Load();
    ASSERT_TRUE(content.ok()) << content.error();
    EXPECT_GE(content->presetMessages.size(), 3u);
    EXPECT_LE(content->presetMessages.size(), ChatManager::MAX_PRESET_MESSAGES);
}

TEST(ChatContentTest, BrokenPresetFilesAreClearErrors) {
    struct Case {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"presetMessages": ["Hi", )", "chat.json: not valid JSON"},
        {R"(["Hi"])", "chat.json: must be an object with \"presetMessages\""},
        {R"({"lines": ["Hi"]})", "chat.json: missing \"presetMessages\""},
        {R"({"presetMessages": "Hi"})", "chat.json: \"presetMessages\" must be an array of texts"},
        {R"({"presetMessages": []})", "chat.json: \"presetMessages\" is empty"},
        {R"({"presetMessages": ["Hi", 3]})", "chat.json: \"presetMessages\"[1] is not a text"},
        {R"({"presetMessages": ["Hi", "  "]})", "chat.json: \"presetMessages\"[1] is blank"},
        {R"({"presetMessages": ["1","2","3","4","5","6","7","8","9"]})",
         "chat.json: \"presetMessages\" has 9 lines, at most 8 fit the chat window"},
    };
    for (const Case& c : cases) {
        auto lines = ChatManager::ParsePresetMessages(c.json, "chat.json");
        ASSERT_FALSE(lines.ok()) << c.json;
        EXPECT_EQ(lines.error(), c.expected);
    }
    auto missing = ChatManager::LoadPresetMessages((engine::ContentDir() / "no_such_chat.json").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("no_such_chat.json: cannot be read"), std::string::npos);
}

}  // namespace
