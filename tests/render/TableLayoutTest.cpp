#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "app/GameClient.h"
#include "cards/CardsManager.h"
#include "table/GameManager.h"
#include "table/Player.h"
#include "table/PlayersManager.h"
#include "table_ui/ChatManager.h"
#include "table_ui/EmojiManager.h"
#include "table_ui/Panel_PlayerControls.h"
#include "table_ui/PlayerStatusLabel.h"
#include "table_ui/WinningHandDisplay.h"

namespace {

// An axis-aligned rectangle in layout units with y pointing up, so max.y is the top edge.
struct Box {
    engine::Vec2 min, max;
    // Each side is clamped on its own. Without that, a box inverted both ways, say -2 by -3, would
    // come out with an area of 6.
    float Area() const { return std::max(0.0f, max.x - min.x) * std::max(0.0f, max.y - min.y); }
};

Box BoundsOf(const engine::Node& node) {
    Box box;
    node.WorldBounds(box.min, box.max);
    return box;
}

// The area two boxes share, less a hair for edges that touch.
float Shared(const Box& a, const Box& b) {
    // The width is negative when the boxes are apart. An overlap of 1 unit or less in either
    // direction counts as none, so 0.8 by 50 gives 0 while 3 by 10 gives 30.
    const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
    const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
    return w > 1 && h > 1 ? w * h : 0;
}

// The table's own buttons, which nothing a seat shows may come over.
constexpr const char* kTableButtons[] = {"GameScene/TipDealer", "GameScene/Share", "GameScene/button_HandRanks",
                                         "GameScene/Chat/button_Chat", "GameScene/Emoji/button_Emoji",
                                         "GameScene/LeaveTable/button_LeaveTableOptions"};

struct Table {
    lobby::GameType game;
    int seats;
};

// The result becomes both the test's name and the start of its picture files, so it must be unique
// for each parameter and hold only letters, digits and underscores. Any game other than Omaha is
// called Texas.
std::string NameOf(const Table& t) {
    return std::string(t.game == lobby::GameType::OMAHAHOLDEM ? "Omaha" : "Texas") + "_" + std::to_string(t.seats);
}

// The whole client headless on the virtual clock, playing hands by itself against the computer
// seats: blinds, bets, folds, all-ins, showdowns and winners come and go, with a chat line and
// an emoji over every seat on the way. Whenever the table stands still (nothing it checks is
// moving), nothing covers what a player reads at a seat.
class TableLayout : public ::testing::TestWithParam<Table> {
protected:
    void SetUp() override {
        app::ClientOptions options = rendertest::HeadlessTableOptions();
        options.autoplay = true;
        options.quickPlay = GetParam().game;
        options.seats = GetParam().seats;
        auto created = app::GameClient::Create(options);
        ASSERT_TRUE(created.ok()) << created.error();
        client = std::move(created).value();
        scope = std::make_unique<engine::AppScope>(client->GetApp());
    }
    void TearDown() override {
        // The scope refers to the client's app and is released first.
        scope.reset();
        client.reset();
    }

    engine::App& App() { return client->GetApp(); }

    // Whether the node or anything above it is being animated.
    bool Moving(const engine::Node& node) {
        // A node at rest is still carried along when a parent is being tweened, so the whole chain
        // up to the root is looked at.
        for (const engine::Node* n = &node; n != nullptr; n = n->Parent()) {
            if (App().GetTweens().IsTweening(*n)) return true;
        }
        return false;
    }
    bool Visible(const engine::Node& node) {
        // Nodes that are almost transparent, or no more than 1 unit wide or tall, count as unseen.
        // This keeps labels that are fading in or growing from being reported.
        if (!node.ActiveInHierarchy() || node.WorldAlpha() < 0.05f) return false;
        const Box box = BoundsOf(node);
        return box.max.x - box.min.x > 1 && box.max.y - box.min.y > 1;
    }

    // A rectangle with the words that describe it in a fault. The text also matters to the logic,
    // since Faults recognises cards by how it begins.
    struct Shown {
        std::string what;
        Box box;
        int seat = -1;  // the seat it belongs to, if any
    };

    // Every fault the table shows now, as text.
    std::vector<std::string> Faults() {
        std::vector<std::string> faults;
        auto* players = table::PlayersManager::Instance();
        auto* cardsManager = cards::CardsManager::Instance();
        // Without both managers there is no table to judge, so the list is empty and the caller
        // simply tries again later.
        if (players == nullptr || cardsManager == nullptr) return faults;
        const auto& seats = players->GetPlayerList();
        // Readable holds what must stay legible, covers what might lie over it, faces the avatars
        // and shownCards the open cards. The seats fill faces first because the card loop below
        // looks avatars up in it.
        std::vector<Shown> readable, covers, faces, shownCards;
        for (std::size_t i = 0; i < seats.size(); ++i) {
            const table::Player* seat = seats[i];
            if (seat == nullptr || !seat->node().ActiveInHierarchy()) continue;
            const int index = static_cast<int>(i);
            for (const char* part : {"Occupant/Name", "Occupant/Balance"}) {
                const engine::Node* node = seat->node().Find(part);
                // Only settled nodes are taken, since things may pass over each other while they
                // move.
                if (node && Visible(*node) && !Moving(*node)) readable.push_back({seat->playerName + " " + part, BoundsOf(*node), index});
            }
            if (const engine::Node* avatar = seat->node().Find("Occupant/Avatar"); avatar && Visible(*avatar)) {
                faces.push_back({seat->playerName + "'s avatar", BoundsOf(*avatar), index});
            }
            const engine::Node* label = seat->node().Find("StatusLabel");
            if (label && Visible(*label) && !Moving(*label)) {
                // The status text and the amount's background are measured separately, because the
                // label node's own bounds need not match what is visible.
                for (const char* part : {"sr_status", "container_AmountText/Background"}) {
                    const engine::Node* node = label->Find(part);
                    if (node && Visible(*node) && !Moving(*node)) covers.push_back({seat->playerName + "'s chip", BoundsOf(*node), index});
                }
                // The chip is read as the seat's nearest it.
                const engine::Vec2 at = label->WorldPosition();
                // Squared distances are enough for a comparison: an offset of (3, 4) gives 25, and
                // the order is the same as with 5.
                auto distance = [&](const table::Player* other) {
                    const engine::Vec2 d = other->GetAvatarPosition() - at;
                    return d.x * d.x + d.y * d.y;
                };
                for (const table::Player* other : seats) {
                    // Only occupied seats compete, and a tie is accepted because the comparison is
                    // strict.
                    if (other != nullptr && other != seat && other->isOccupied && distance(other) < distance(seat)) {
                        faults.push_back(seat->playerName + "'s chip is nearer " + other->playerName);
                    }
                }
            }
        }
        for (const cards::Card& card : cardsManager->list_allCards) {
            if (card.picture == nullptr || !Visible(*card.picture) || Moving(*card.picture)) continue;
            int owner = -1;
            for (std::size_t i = 0; i < seats.size(); ++i) {
                if (seats[i] == nullptr) continue;
                // Keeps the owner found so far unless this very card is in the hand, comparing
                // addresses and not card values. A card that no seat holds, such as one on the
                // board, stays at -1.
                for (const cards::Card* held : seats[i]->cardsInHand) owner = held == &card ? static_cast<int>(i) : owner;
            }
            const Shown shown{"card " + std::to_string(card.cardIndex) + (card.isFaceUp ? " (face up)" : " (back)"),
                              BoundsOf(*card.picture), owner};
            covers.push_back(shown);
            if (card.isFaceUp) shownCards.push_back(shown);
            // A dealt back leaves its seat's face in view.
            if (!card.isFaceUp && owner != -1) {
                for (const Shown& face : faces) {
                    // For an avatar of 100 by 100 the limit is 2000 square units, so a back may
                    // cover up to a fifth of its owner's face. Other seats' faces are not looked
                    // at here.
                    if (face.seat == owner && Shared(shown.box, face.box) > 0.2f * face.box.Area()) {
                        faults.push_back(shown.what + " hides much of " + face.what);
                    }
                }
            }
        }
        if (auto* controls = table_ui::Panel_PlayerControls::Instance(); controls && controls->panel_Raise) {
            // The panel belongs to no seat, hence the -1.
            const engine::Node& panel = controls->panel_Raise->node();
            if (Visible(panel) && !Moving(panel)) covers.push_back({"the raise panel", BoundsOf(panel), -1});
        }
        if (auto* chat = table_ui::ChatManager::Instance()) {
            for (std::size_t i = 0; i < seats.size(); ++i) {
                // Bubbles count even while they move, unlike the emoji below.
                if (const engine::Picture* bubble = chat->BubbleOf(static_cast<int>(i)); bubble && Visible(*bubble)) {
                    covers.push_back({"a chat bubble", BoundsOf(*bubble), static_cast<int>(i)});
                }
            }
        }
        if (auto* emoji = table_ui::EmojiManager::Instance()) {
            for (const auto& effect : emoji->Effects()) {
                if (effect.picture && Visible(*effect.picture) && !Moving(*effect.picture)) {
                    covers.push_back({"an emoji", BoundsOf(*effect.picture), effect.seat});
                }
            }
        }
        // The board's open cards are read too, and so are the pot's chips and amount once the
        // pot holds something; a chip, a bubble or an emoji stays off them.
        std::vector<Shown> chipsAndBubbles;
        for (const Shown& cover : covers) {
            // A match at position 0 means that the text starts with "card ", which is how the card
            // loop words its entries. Changing that wording would let cards through here, and each
            // board card would then be reported as covering itself.
            if (cover.what.rfind("card ", 0) != 0) chipsAndBubbles.push_back(cover);
        }
        for (const cards::Card* card : cardsManager->communityCards) {
            // Cards that are face down, hidden or still being dealt have nothing to be read yet.
            if (card == nullptr || card->picture == nullptr || !card->isFaceUp || !Visible(*card->picture) ||
                Moving(*card->picture)) {
                continue;
            }
            for (const Shown& cover : chipsAndBubbles) {
                if (Shared(cover.box, BoundsOf(*card->picture)) > 0) {
                    faults.push_back(cover.what + " covers board card " + std::to_string(card->cardIndex));
                }
            }
        }
        for (const char* part : {"GameScene/MainPot/Chips", "GameScene/MainPot/Amount"}) {
            // The pot joins readable after the board check but before the pairwise loop below,
            // which is where it gets tested against every cover.
            const engine::Node* node = App().Find(part);
            if (node && Visible(*node) && !Moving(*node)) readable.push_back({part, BoundsOf(*node), -1});
        }
        for (const Shown& cover : covers) {
            for (const Shown& read : readable) {
                // The seat numbers are not compared, so a seat's own chip or cards over its own
                // name are a fault too.
                if (Shared(cover.box, read.box) > 0) faults.push_back(cover.what + " covers " + read.what);
            }
        }
        // The table's buttons keep to places of their own: no seat, empty or taken, and nothing
        // a seat shows comes over one.
        std::vector<Shown> seatMarks;
        for (std::size_t i = 0; i < seats.size(); ++i) {
            if (seats[i] == nullptr || !seats[i]->node().ActiveInHierarchy()) continue;
            for (const char* part : {"EmptySeat", "Occupant/Avatar"}) {
                const engine::Node* node = seats[i]->node().Find(part);
                // Movement is ignored here, because a seat should keep off the buttons at all
                // times.
                if (node && Visible(*node)) seatMarks.push_back({"seat " + std::to_string(i), BoundsOf(*node), static_cast<int>(i)});
            }
        }
        for (const char* path : kTableButtons) {
            const engine::Node* button = App().Find(path);
            if (button == nullptr || !Visible(*button) || Moving(*button)) continue;
            const Box box = BoundsOf(*button);
            for (const Shown& cover : covers) {
                if (Shared(cover.box, box) > 0) faults.push_back(cover.what + " covers " + path);
            }
            for (const Shown& mark : seatMarks) {
                if (Shared(mark.box, box) > 0) faults.push_back(std::string(path) + " sits on " + mark.what);
            }
        }
        // The cards face up at the showdown stand apart, on the board, clear of every seat, the
        // dealer and the tip button.
        std::vector<Shown> keepOut = faces;
        for (const char* path : {"GameScene/Dealer", "GameScene/TipDealer"}) {
            if (const engine::Node* node = App().Find(path); node && Visible(*node)) keepOut.push_back({path, BoundsOf(*node), -1});
        }
        // The lookup is used without a null check, so the scene must contain this node whenever
        // both managers exist.
        const Box felt = BoundsOf(*App().Find("GameScene/Table"));
        for (std::size_t i = 0; i < shownCards.size(); ++i) {
            const Shown& a = shownCards[i];
            // The card has to lie wholly on the table, so one edge outside is enough for a fault.
            if (a.box.min.x < felt.min.x || a.box.max.x > felt.max.x || a.box.min.y < felt.min.y || a.box.max.y > felt.max.y) {
                faults.push_back(a.what + " leaves the table");
            }
            // Starting at i + 1 reports each pair once and never compares a card with itself.
            for (std::size_t j = i + 1; j < shownCards.size(); ++j) {
                if (Shared(a.box, shownCards[j].box) > 0) faults.push_back(a.what + " overlaps " + shownCards[j].what);
            }
            for (const Shown& out : keepOut) {
                if (Shared(a.box, out.box) > 0) faults.push_back(a.what + " lands on " + out.what);
            }
        }
        // The open chat window and emoji picker stand over the table dimmed behind them, and
        // leave the bars at the bottom in the clear for a turn that comes up meanwhile.
        if (auto* chat = table_ui::ChatManager::Instance()) OverDimmedTable("the chat window", chat->panel_Chat, chat->image_Dim, faults);
        if (auto* emoji = table_ui::EmojiManager::Instance(); emoji && emoji->emojiView) {
            OverDimmedTable("the emoji picker", &emoji->emojiView->node(), emoji->image_Dim, faults);
        }
        return faults;
    }

    void OverDimmedTable(const std::string& what, const engine::Node* panel, const engine::Picture* dim,
                         std::vector<std::string>& faults) {
        // A window that is closed or still sliding is not judged.
        if (panel == nullptr || !Visible(*panel) || Moving(*panel)) return;
        // The alpha includes that of the parents. A dimming that is there but less than half
        // opaque counts as missing, and the area checks below would then say nothing useful.
        if (dim == nullptr || !Visible(*dim) || dim->WorldAlpha() < 0.5f) {
            faults.push_back(what + " stands over an undimmed table");
            return;
        }
        const Box window = BoundsOf(*panel), shade = BoundsOf(*dim);
        const Box felt = BoundsOf(*App().Find("GameScene/Table"));
        // The one per cent of slack absorbs rounding at the edges. For a window of 1,000,000
        // square units at least 990,000 must lie over the shade.
        if (Shared(shade, window) < window.Area() * 0.99f) faults.push_back(what + " reaches out of the dimming");
        // A tenth of the table may stay bright, since the shade has to stop above the bars at the
        // bottom.
        if (Shared(shade, felt) < 0.9f * felt.Area()) faults.push_back("the dimming under " + what + " leaves much of the table bright");
        auto* controls = table_ui::Panel_PlayerControls::Instance();
        if (controls == nullptr || controls->playerControls_Active == nullptr) return;
        // Where the bar stands when shown, whether or not it is shown now.
        const engine::Node& bar = *controls->playerControls_Active;
        Box shown = BoundsOf(bar);
        // The bar is measured where it is now and then shifted: one parked 200 units below its
        // shown height gives dy = 200, and both edges move up by that. This holds as long as the
        // bar's parent is not scaled.
        const float dy = table_ui::Panel_PlayerControls::BAR_SHOWN_Y - bar.anchoredPosition.y;
        shown.min.y += dy;
        shown.max.y += dy;
        if (Shared(shade, shown) > 0) faults.push_back("the dimming under " + what + " covers the player's bar");
        if (Shared(window, shown) > 0) faults.push_back(what + " covers the player's bar");
    }

    // With POKER_SCREENSHOT_DIR set, the first settled frame of each named state is drawn and
    // written there as <table>_<state>.png (the gallery that scripts/screens regenerates).
    void Capture(const std::string& state) {
        const char* dir = std::getenv("POKER_SCREENSHOT_DIR");
        // Inserting the name is also the test for a first time, since second is false when it was
        // there already. The directory is checked first, so nothing is recorded when no pictures
        // are wanted.
        if (dir == nullptr || !captured.insert(state).second) return;
        client->GetFrontend().Render(App());
        const auto saved = client->GetFrontend().SavePng(std::string(dir) + "/" + NameOf(GetParam()) + "_" + state + ".png");
        EXPECT_TRUE(saved.ok()) << state;
    }
    // The states of play shown now, each by its gallery name.
    std::vector<std::string> States() {
        // Several states can hold at once, so each is tested by itself. The names double as file
        // names and as the keys that the test requires at the end.
        std::vector<std::string> states;
        auto* players = table::PlayersManager::Instance();
        auto* controls = table_ui::Panel_PlayerControls::Instance();
        if (players == nullptr || controls == nullptr) return states;
        bool bet = false, folded = false, allIn = false, shown = false;
        for (const table::Player* seat : players->GetPlayerList()) {
            if (seat == nullptr || !seat->isActive) continue;
            const engine::Node* label = seat->node().Find("StatusLabel");
            const bool labelShown = label && Visible(*label) && !Moving(*label);
            const engine::Node* box = label ? label->Find("container_AmountText") : nullptr;
            // The chip box open and its amount faded in.
            const auto* chip = label ? label->GetBehaviour<table_ui::PlayerStatusLabel>() : nullptr;
            // A bet or an all-in only counts once the box is fully open and its amount can be
            // read; otherwise the first picture of the state could show an empty chip.
            const bool boxOpen = box && box->scale.x > 0.99f && !App().GetTweens().IsTweening(*box) && chip &&
                                 chip->text_Amount && chip->text_Amount->color.a > 0.99f;
            bet = bet || (labelShown && boxOpen && seat->betAmountInCurrentRound > 0);
            folded = folded || (labelShown && seat->isFolded);
            allIn = allIn || (labelShown && boxOpen && seat->isAllIn);
            for (const cards::Card* card : seat->cardsInHand) {
                // The player's own hand is left out, so only another seat's open card that has
                // come to rest means a showdown.
                shown = shown || (card && card->isFaceUp && seat != players->GetMyPlayer() && card->picture &&
                                  !Moving(*card->picture));
            }
        }
        if (bet) states.push_back("bets");
        if (folded) states.push_back("fold");
        if (allIn) states.push_back("allin");
        // An all-in seat's chips on their way into the pot at the end of the betting round.
        bool anyAllIn = false;
        // Asked again without the label conditions used for allIn, because the seat's label may be
        // gone or moving by the time its chips travel.
        for (const table::Player* seat : players->GetPlayerList()) anyAllIn = anyAllIn || (seat && seat->isActive && seat->isAllIn);
        // Movement is not ruled out here, since the chips on their way are the very thing to be
        // seen.
        if (const engine::Node* coin = App().Find("GameScene/StatusLabel_Coin"); anyAllIn && coin && Visible(*coin)) {
            states.push_back("allin_to_pot");
        }
        if (shown) states.push_back("showdown");
        if (controls->IsPassiveBarShown() && !Moving(controls->playerControls_Passive->node())) states.push_back("waiting");
        if (const engine::Node* node = App().Find("GameScene/WinningHand")) {
            const auto* display = node->GetBehaviour<table_ui::WinningHandDisplay>();
            // The text must not be empty, as a visible label without words names no winner.
            if (display && display->text_winningHand && Visible(*display->text_winningHand) &&
                !display->text_winningHand->text.empty() && !Moving(*display->text_winningHand)) {
                states.push_back("winner");
            }
        }
        return states;
    }

    // Puts every chip in as a player does: ALLIN on the bar where it is offered, otherwise the
    // raise panel's ALL-IN amount, confirmed.
    static bool GoAllIn(table_ui::Panel_PlayerControls& controls) {
        // Click reports whether the button accepted the press, so a refused ALLIN falls through to
        // the raise panel.
        if (controls.button_ALLIN && controls.button_ALLIN->Click()) return true;
        if (controls.button_OpenPanel_RAISE == nullptr || controls.panel_Raise == nullptr ||
            !controls.button_OpenPanel_RAISE->Click()) {
            return false;
        }
        table_ui::Panel_Raise& raise = *controls.panel_Raise;
        auto* quick = raise.node().FindAs<engine::Button>("Quick_ALL_IN");
        auto* confirm = raise.node().FindAs<engine::Button>("CONFIRM");
        // The amount is set first and then checked, so a smaller raise is never confirmed by
        // mistake. On false the caller tries again in a later frame.
        if (quick == nullptr || confirm == nullptr || !quick->Click() || !raise.IsAllIn()) return false;
        return confirm->Click();
    }

    std::unique_ptr<app::GameClient> client;
    std::unique_ptr<engine::AppScope> scope;
    std::set<std::string> captured;
};

// When the chat window and the emoji picker are opened for a while, and after which time the
// player goes all-in.
constexpr double kChatOpenAt = 60;
// The chat is closed 3 seconds after it opens, at about 63, so the two windows are never up
// together and each is judged alone.
constexpr double kPickerOpenAt = 70;
// This leaves some 90 of the 240 seconds for a turn to come round and the all-in hand to be played
// out.
constexpr double kAllInAfter = 150;

TEST_P(TableLayout, NothingCoversANameAStackOrAFaceInAnyStateOfPlay) {
    // Sets, because the same fault or state turns up in check after check and should count only
    // once.
    std::set<std::string> faults, seen;
    bool spoken = false;
    bool chatOpened = false, chatClosed = false, pickerOpened = false, pickerClosed = false, wentAllIn = false;
    int showdowns = 0;
    bool wasShowdown = false;
    const double end = client->GetLoop().Time() + 240;
    double nextCheck = 0;
    // Loop time only advances through Frame, so the length of the run does not depend on the speed
    // of the machine.
    while (client->GetLoop().Time() < end) {
        client->Frame(app::FrameDraw::SKIP);
        const double now = client->GetLoop().Time();
        auto* players = table::PlayersManager::Instance();
        if (!spoken && now > 25 && players != nullptr) {
            spoken = true;
            auto* chat = table_ui::ChatManager::Instance();
            auto* emoji = table_ui::EmojiManager::Instance();
            // One pass gives every occupied seat except the player's own both a chat line and an
            // emoji, the most crowded case. The emoji number cycles through 0 to 3, so seat 5
            // plays number 1.
            for (int seat = 0; seat < players->SeatCount(); ++seat) {
                const table::Player* player = players->GetPlayer(seat);
                if (player == nullptr || !player->isOccupied || player == players->GetMyPlayer()) continue;
                if (chat) chat->CreateChatMessage(player->playerName + " : nice hand");
                if (emoji) emoji->PlayEmoji(seat, seat % 4);
            }
        }
        // Once the other states have been seen, the player pushes every chip in on the next turn
        // (the stack covers any computer seat's, so the table goes on after it).
        if (!wentAllIn && now > kAllInAfter) {
            auto* controls = table_ui::Panel_PlayerControls::Instance();
            // Tried in every frame while the action bar is up until it works, as a click can be
            // refused. Once it has worked it is not repeated, so later hands are left to the
            // autoplay.
            if (controls && controls->IsActiveBarShown()) wentAllIn = GoAllIn(*controls);
        }
        if (auto* chat = table_ui::ChatManager::Instance(); chat != nullptr) {
            if (!chatOpened && now > kChatOpenAt) {
                chatOpened = true;
                chat->OpenChat();
            }
            if (chatOpened && !chatClosed && now > kChatOpenAt + 3) {
                chatClosed = true;
                chat->CloseChat();
            }
            // The window must have finished sliding, because Capture keeps only the first picture
            // of a state.
            if (chatOpened && !chatClosed && chat->panel_Chat && !Moving(*chat->panel_Chat)) Capture("chat_open");
        }
        if (auto* emoji = table_ui::EmojiManager::Instance(); emoji != nullptr && emoji->emojiView) {
            if (!pickerOpened && now > kPickerOpenAt) {
                pickerOpened = true;
                emoji->OnClick_OpenEmojiView();
            }
            if (pickerOpened && !pickerClosed && now > kPickerOpenAt + 3) {
                pickerClosed = true;
                emoji->OnClick_CloseEmojiView();
            }
            if (pickerOpened && !pickerClosed && !Moving(emoji->emojiView->node())) Capture("emoji_picker");
        }
        // What lies above runs in every frame so that no turn or opening is missed. The costly
        // comparison of rectangles below runs about every 0.1 seconds.
        if (now < nextCheck) continue;
        nextCheck = now + 0.1;
        std::size_t faceUpHoleCards = 0;
        if (players != nullptr) {
            for (const table::Player* seat : players->GetPlayerList()) {
                // An empty seat supplies an empty hand. Since one branch is a temporary, the hand
                // is copied into one, and the range loop keeps it alive to the end.
                for (const cards::Card* card : seat ? seat->cardsInHand : cards::CardsInHand{}) {
                    faceUpHoleCards += card && card->isFaceUp && seat != players->GetMyPlayer() ? 1 : 0;
                }
            }
        }
        const bool showdown = faceUpHoleCards > 0;
        // Counts only the change from no open hands to some, so a showdown that lasts for many
        // checks is one: no, yes, yes, no, yes makes two.
        if (showdown && !wasShowdown) ++showdowns;
        wasShowdown = showdown;
        for (const std::string& state : States()) {
            seen.insert(state);
            Capture(state);
        }
        // Waits about a second after the messages were sent so that the bubbles and emoji have
        // appeared.
        if (spoken && now > 26) Capture("chat_and_emoji");
        for (const std::string& fault : Faults()) {
            // Only the first sighting of a fault is reported, with its time. The text is the key,
            // so the same trouble at another seat is reported separately.
            if (faults.insert(fault).second) ADD_FAILURE() << "at " << now << " s: " << fault;
            // Gives up at the thirteenth distinct fault, and the expectations after the loop are
            // then skipped.
            if (faults.size() > 12) return;
        }
    }
    EXPECT_TRUE(spoken);
    EXPECT_TRUE(chatClosed);
    EXPECT_TRUE(pickerClosed);
    EXPECT_TRUE(wentAllIn) << "the player never had a turn to go all-in on";
    EXPECT_GT(showdowns, 0) << "no showdown was seen";
    // Without this the test could pass because a situation never arose. "waiting" can be captured
    // but is not demanded.
    for (const char* state : {"bets", "fold", "allin", "allin_to_pot", "showdown", "winner"}) {
        EXPECT_TRUE(seen.contains(state)) << "no " << state << " was seen";
    }
}

// A private table keeps its code in view on the band above the table's rail, clear of the menu
// and share buttons and inside the screen.
TEST(PrivateTableLayout, TheRoomCodeHasTheBandAboveTheTableToItself) {
    app::ClientOptions options = rendertest::HeadlessTableOptions();
    options.privateTable = true;
    options.seats = 9;
    auto created = app::GameClient::Create(options);
    ASSERT_TRUE(created.ok()) << created.error();
    auto client = std::move(created).value();
    // Declared after the client, so it is destroyed before it.
    engine::AppScope scope(client->GetApp());
    engine::App& app = client->GetApp();
    const engine::Label* code = nullptr;
    // The scene takes some frames to load and the label appears only with it. The bound turns a
    // label that never comes into a failure at the assertion below, not an endless loop.
    for (int i = 0; i < 2000 && code == nullptr; ++i) {
        client->Frame(app::FrameDraw::SKIP);
        code = app.FindAs<engine::Label>("GameScene/text_roomID");
    }
    ASSERT_NE(code, nullptr);
    // Gives the label's text and position time to settle before they are measured.
    for (int i = 0; i < 120; ++i) client->Frame(app::FrameDraw::SKIP);
    const Box box = BoundsOf(*code);
    const Box screen = BoundsOf(*app.Find("GameScene"));
    const Box felt = BoundsOf(*app.Find("GameScene/Table"));
    EXPECT_GE(box.min.x, screen.min.x);
    EXPECT_LE(box.max.x, screen.max.x);
    EXPECT_LE(box.max.y, screen.max.y);
    // With y pointing up, the lower edge of the code must be at or above the upper edge of the
    // table.
    EXPECT_GE(box.min.y, felt.max.y) << "the code runs onto the table";
    for (const char* path : {"GameScene/LeaveTable/button_LeaveTableOptions", "GameScene/Share"}) {
        const engine::Node* button = app.Find(path);
        ASSERT_NE(button, nullptr) << path;
        // A hidden button would keep clear of the code trivially, so both must be on show for the
        // next check to mean anything.
        EXPECT_TRUE(button->ActiveInHierarchy()) << path;
        EXPECT_EQ(Shared(box, BoundsOf(*button)), 0) << "the code runs under " << path;
    }
    EXPECT_GE(code->fontSize, 28) << "a code to be read out needs a readable size";
    if (const char* dir = std::getenv("POKER_SCREENSHOT_DIR")) {
        client->GetFrontend().Render(app);
        EXPECT_TRUE(client->GetFrontend().SavePng(std::string(dir) + "/Texas_9_private_table.png").ok());
    }
}

// The share view and the hand-ranking chart open over the table, inside the screen and clear of
// the bars at the bottom, with everything they show inside their panels.
TEST(PrivateTableLayout, TheShareViewAndTheHandChartOpenOverTheTable) {
    app::ClientOptions options = rendertest::HeadlessTableOptions();
    options.privateTable = true;
    options.seats = 9;
    auto created = app::GameClient::Create(options);
    ASSERT_TRUE(created.ok()) << created.error();
    auto client = std::move(created).value();
    engine::AppScope scope(client->GetApp());
    engine::App& app = client->GetApp();
    engine::Button* share = nullptr;
    for (int i = 0; i < 2000 && (share == nullptr || !share->ActiveInHierarchy()); ++i) {
        client->Frame(app::FrameDraw::SKIP);
        share = app.FindAs<engine::Button>("GameScene/Share");
    }
    ASSERT_NE(share, nullptr);
    for (int i = 0; i < 120; ++i) client->Frame(app::FrameDraw::SKIP);
    const Box screen = BoundsOf(*app.Find("GameScene"));
    const Box bars = BoundsOf(*app.Find("GameScene/PlayerControls"));
    struct Opened {
        const char* button;
        const char* panel;
        const char* close;
        const char* picture;
    };
    for (const Opened& opened : {Opened{"GameScene/Share", "GameScene/ShareView", "GameScene/ShareView/SubPanel/BtnClose",
                                        "Texas_9_share_view.png"},
                                 Opened{"GameScene/button_HandRanks", "GameScene/Handranks",
                                        "GameScene/Handranks/SubPanel/BtnClose", "Texas_9_hand_rankings.png"}}) {
        auto* button = app.FindAs<engine::Button>(opened.button);
        ASSERT_NE(button, nullptr) << opened.button;
        ASSERT_TRUE(button->Click()) << opened.button;
        for (int i = 0; i < 120; ++i) client->Frame(app::FrameDraw::SKIP);
        const engine::Node* panel = app.Find(std::string(opened.panel) + "/SubPanel");
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->ActiveInHierarchy()) << opened.panel;
        const Box box = BoundsOf(*panel);
        EXPECT_GE(box.min.x, screen.min.x) << opened.panel;
        EXPECT_LE(box.max.x, screen.max.x) << opened.panel;
        EXPECT_LE(box.max.y, screen.max.y) << opened.panel;
        EXPECT_GE(box.min.y, bars.max.y - 250) << opened.panel << " runs far into the bars";
        std::vector<const engine::Node*> parts;
        const auto collect = [&parts](const auto& self, const engine::Node& node) -> void {
            for (std::size_t i = 0; i < node.Children().size(); ++i) {
                const engine::Node& child = *node.Child(i);
                if (child.Kind() == engine::NodeKind::LABEL || child.Kind() == engine::NodeKind::PICTURE ||
                    child.Kind() == engine::NodeKind::BUTTON) {
                    parts.push_back(&child);
                }
                self(self, child);
            }
        };
        collect(collect, *panel);
        for (const engine::Node* part : parts) {
            const Box inner = BoundsOf(*part);
            // The close button stands on the panel's corner, inside the screen.
            if (part->name == "BtnClose") {
                EXPECT_TRUE(inner.min.x >= screen.min.x && inner.max.x <= screen.max.x && inner.max.y <= screen.max.y)
                    << "the close button of " << opened.panel << " leaves the screen";
                continue;
            }
            EXPECT_TRUE(inner.min.x >= box.min.x - 1 && inner.max.x <= box.max.x + 1 && inner.min.y >= box.min.y - 1 &&
                        inner.max.y <= box.max.y + 1)
                << part->name << " of " << opened.panel << " leaves its panel";
        }
        if (const char* dir = std::getenv("POKER_SCREENSHOT_DIR")) {
            client->GetFrontend().Render(app);
            EXPECT_TRUE(client->GetFrontend().SavePng(std::string(dir) + "/" + opened.picture).ok());
        }
        auto* close = app.FindAs<engine::Button>(opened.close);
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(close->Click());
        for (int i = 0; i < 60; ++i) client->Frame(app::FrameDraw::SKIP);
        EXPECT_FALSE(app.Find(opened.panel)->ActiveInHierarchy()) << opened.panel << " stays open";
    }
}

// Both games are run at a small and a full table. The name function turns the parameters into
// names such as Texas_5 and Omaha_9, which can be used to pick out a single run.
INSTANTIATE_TEST_SUITE_P(Table, TableLayout,
                         ::testing::Values(Table{lobby::GameType::TEXASHOLDEM, 5}, Table{lobby::GameType::TEXASHOLDEM, 9},
                                           Table{lobby::GameType::OMAHAHOLDEM, 5}, Table{lobby::GameType::OMAHAHOLDEM, 9}),
                         [](const ::testing::TestParamInfo<Table>& param) { return NameOf(param.param); });

}  // namespace
